#include <fmt/format.h>

#include <gtest/gtest.h>

#include "core/compile/freshness.h"
#include "core/compile/shard_files.h"
#include "tests/support/corpus_fixture.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

TEST(RegistryFreshnessTest, BytesEqualNormalisesOnlyCommittedCrLf) {
  struct Case {
    std::string committed;
    std::string expected;
    bool equal;
  };
  const Case cases[] = {
      {"{\n}\n", "{\n}\n", true},
      {"{\r\n}\r\n", "{\n}\n", true},
      {"{\r\n}\n", "{\n}\n", true},
      {"{\r}\n", "{\n}\n", false},      // a lone CR stays
      {"{\n}\n", "{\r\n}\r\n", false},  // the expected side is not normalised
      {"{\r\n}\r\n", "{\n}\n\n", false},
      {"{\n}\n\n", "{\n}\n", false},
      {"\r\n", "\n", true},
      {"\r\r\n", "\r\n", true},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bytes_equal(c.committed, c.expected), c.equal) << fmt::format("{:?}", c.committed);
}

TEST(RegistryFreshnessTest, EqualSetsAreFreshWhateverTheOrder) {
  std::vector<DerivedFile> expected = {{"001-a.json", "{}\n"}, {"002-b.json", "[]\n"}};
  std::vector<DerivedFile> committed = {{"002-b.json", "[]\r\n"}, {"001-a.json", "{}\n"}};
  EXPECT_TRUE(compare_shard_files(expected, committed).fresh);
  EXPECT_TRUE(compare_shard_files({}, {}).fresh);
}

TEST(RegistryFreshnessTest, DifferencesAreSortedAsWholeLines) {
  std::vector<DerivedFile> expected = {
      {"003-c.json", "c"}, {"001-a.json", "a"}, {"002-b.json", "b"}, {"004-d.json", "d"}};
  std::vector<DerivedFile> committed = {
      {"009-z.json", "z"}, {"002-b.json", "B"}, {"004-d.json", "d"}, {"000-y.json", "y"}};
  RegistryFreshness result = compare_shard_files(expected, committed);
  EXPECT_FALSE(result.fresh);
  EXPECT_EQ(result.expected, "4 shard(s) matching the corpus");
  EXPECT_EQ(result.actual,
            "5 stale shard(s):\n"
            "missing 001-a.json\n"
            "missing 003-c.json\n"
            "modified 002-b.json\n"
            "orphaned 000-y.json\n"
            "orphaned 009-z.json");
}

TEST(RegistryFreshnessTest, MoreThanTwentyDifferencesAreCut) {
  std::vector<DerivedFile> expected;
  for (int i = 0; i < 25; ++i) expected.push_back({fmt::format("{:03}-s.json", i), "x"});
  RegistryFreshness result = compare_shard_files(expected, {});
  ASSERT_FALSE(result.fresh);
  EXPECT_EQ(result.expected, "25 shard(s) matching the corpus");
  std::string want = "25 stale shard(s):";
  for (int i = 0; i < 20; ++i) want += fmt::format("\nmissing {:03}-s.json", i);
  want += "\n  and 5 more";
  EXPECT_EQ(result.actual, want);
}

TEST(RegistryFreshnessTest, ReadsTheCommittedShardDirectory) {
  testing::TempDir repo;
  Config config;
  std::vector<DerivedFile> expected = {{"001-a.json", "{}\n"}};

  auto missing_dir = check_shard_freshness(config, repo.path(), expected);
  ASSERT_TRUE(missing_dir.has_value());
  EXPECT_EQ(missing_dir->actual, "1 stale shard(s):\nmissing 001-a.json");
  EXPECT_TRUE(check_shard_freshness(config, repo.path(), {})->fresh);

  repo.write(".derived/spec-registry/by-spec/001-a.json", "{}\r\n");
  repo.write(".derived/spec-registry/by-spec/notes.txt", "not a shard");
  EXPECT_TRUE(check_shard_freshness(config, repo.path(), expected)->fresh);

  // A shard that is a link is not compared, even with what it leads to.
  testing::TempDir outside;
  outside.write("001-a.json", "{}\n");
  fs::remove(repo.path() / ".derived/spec-registry/by-spec/001-a.json");
  fs::create_symlink(outside.path() / "001-a.json",
                     repo.path() / ".derived/spec-registry/by-spec/001-a.json");
  auto linked = check_shard_freshness(config, repo.path(), expected);
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().kind(), ErrorKind::Refused);

  config.layout.derived_dir = ".";
  auto refused = check_shard_freshness(config, repo.path(), expected);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::Config);
}

// Two specs with one id render two files of one name: what the writer
// leaves must be what the freshness check expects.
TEST(RegistryFreshnessTest, DuplicateIdsFreshRightAfterTheWrite) {
  testing::CorpusFixture corpus;
  corpus.minimal("001-a");
  corpus.spec("001-b", "id: 001-a\ntitle: Other\nstatus: draft\ncreated: 2024-01-02\nsummary: S\n");
  CompiledCorpus compiled = corpus.compile();
  ASSERT_EQ(compiled.shards.size(), 2u);
  auto files = render_shard_files(compiled.shards);
  ASSERT_TRUE(files.has_value());
  const auto dir = corpus.repo.path() / ".derived/spec-registry/by-spec";
  ASSERT_TRUE(write_derived_tree(
      plan_shard_dir(new_derived_tree(corpus.repo.path()), dir, std::move(*files))));
  auto freshness = check_registry_freshness(corpus.config, corpus.repo.path(), compiled.shards);
  ASSERT_TRUE(freshness.has_value());
  EXPECT_TRUE(freshness->fresh) << freshness->actual;
}

}  // namespace
}  // namespace brackwell
