/*
 * Checks how the expected registry shards are compared with the committed ones, first on lists in
 * memory and then against a shard directory in a temporary repository. compare_shard_files gives
 * the verdict with its report, while check_shard_freshness reads the directory itself and can fail
 * instead of answering. Expected bytes come as a whole text or from a ByteSource in pieces, and
 * line ends are treated alike in both. The last test compiles a small corpus, writes its shards
 * and checks them, which holds the writer and the check to each other.
 */
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/compile/freshness.h"
#include "core/compile/shard_files.h"
#include "core/support/committed_bytes.h"
#include "tests/support/corpus_fixture.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

TEST(RegistryFreshnessTest, EqualSetsAreFreshWhateverTheOrder) {
  std::vector<DerivedFile> expected = {{"001-a.json", "{}\n"}, {"002-b.json", "[]\n"}};
  // The files are paired by name, not by position, and a committed CR LF counts as the LF
  // expected.
  std::vector<DerivedFile> committed = {{"002-b.json", "[]\r\n"}, {"001-a.json", "{}\n"}};
  EXPECT_TRUE(compare_shard_files(expected, committed).fresh);
  EXPECT_TRUE(compare_shard_files({}, {}).fresh);
}

// The order is that of the finished lines, so the leading word decides before the name: "missing
// 003-c.json" comes ahead of "modified 002-b.json" although 002 is the lower number.
TEST(RegistryFreshnessTest, DifferencesAreSortedAsWholeLines) {
  std::vector<DerivedFile> expected = {
      {"003-c.json", "c"}, {"001-a.json", "a"}, {"002-b.json", "b"}, {"004-d.json", "d"}};
  // 004-d is equal on both sides and is not reported. Two missing, one modified and two orphaned
  // files make 5, while the expected text counts the 4 shards that should exist.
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
  // Padding to three digits makes text order equal to number order, so the first 20 lines of the
  // report are numbers 000 to 019.
  for (int i = 0; i < 25; ++i) expected.push_back({fmt::format("{:03}-s.json", i), "x"});
  RegistryFreshness result = compare_shard_files(expected, {});
  ASSERT_FALSE(result.fresh);
  EXPECT_EQ(result.expected, "25 shard(s) matching the corpus");
  // The heading keeps the full count of 25; only the list is cut, and the last line accounts for
  // the remaining 25 - 20 = 5.
  std::string want = "25 stale shard(s):";
  for (int i = 0; i < 20; ++i) want += fmt::format("\nmissing {:03}-s.json", i);
  want += "\n  and 5 more";
  EXPECT_EQ(result.actual, want);
}

TEST(RegistryFreshnessTest, ReadsTheCommittedShardDirectory) {
  testing::TempDir repo;
  Config config;
  std::vector<DerivedFile> expected = {{"001-a.json", "{}\n"}};

  // A directory that does not exist reads as one without shards: each expected shard is missing,
  // and expecting none is fresh.
  auto missing_dir = check_shard_freshness(config, repo.path(), expected);
  ASSERT_TRUE(missing_dir.has_value());
  EXPECT_EQ(missing_dir->actual, "1 stale shard(s):\nmissing 001-a.json");
  EXPECT_TRUE(check_shard_freshness(config, repo.path(), {})->fresh);

  repo.write(".derived/spec-registry/by-spec/001-a.json", "{}\r\n");
  // A file that is not a shard is passed over; counted as one, it would be reported as orphaned.
  repo.write(".derived/spec-registry/by-spec/notes.txt", "not a shard");
  EXPECT_TRUE(check_shard_freshness(config, repo.path(), expected)->fresh);

  // A shard that is a link is not compared, even with what it leads to.
  testing::TempDir outside;
  outside.write("001-a.json", "{}\n");
  // The regular file has to go first, because a link cannot be created where a file already
  // stands. The link's target holds the expected bytes, so the refusal comes from the link and not
  // from a difference.
  fs::remove(repo.path() / ".derived/spec-registry/by-spec/001-a.json");
  fs::create_symlink(outside.path() / "001-a.json",
                     repo.path() / ".derived/spec-registry/by-spec/001-a.json");
  auto linked = check_shard_freshness(config, repo.path(), expected);
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().kind(), ErrorKind::Refused);

  // This setting is answered with an error of the configuration, a different kind from the refusal
  // of a link.
  config.layout.derived_dir = ".";
  auto refused = check_shard_freshness(config, repo.path(), expected);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::Config);
}

// A large shard is made in pieces by a source and compared with the
// committed file as both are read: the answer is the one committed_equals gives
// on the whole texts, a CR LF split between two reads of the file included.
class PieceSource final : public ByteSource {
 public:
  // A piece size of 0 makes a source that fails when asked for its bytes.
  PieceSource(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) {}
  // Hands out views into the source's own text, so they hold only while the source lives. The last
  // piece may be shorter, an empty text gives no piece, and a taker that returns false ends the
  // run early without making it an error.
  Result<void> pieces(const std::function<bool(std::string_view)>& take) const override {
    // This must come before the loop, which would never advance with a step of 0.
    if (piece_ == 0) return fail(CommandError::internal("no pieces"));
    for (size_t at = 0; at < text_.size(); at += piece_)
      if (!take(std::string_view(text_).substr(at, piece_))) break;
    return {};
  }

 private:
  std::string text_;
  size_t piece_;
};

// Runs each committed text against a source with small and with large pieces and expects the
// verdict of the whole-text comparison, so the boundaries of pieces and reads must not show in the
// answer.
TEST(RegistryFreshnessTest, SourcedShardComparedAsItIsRead) {
  // The committed file is read 256 KB at a time; byte `cut` is the last of
  // the first read.
  constexpr size_t cut = (size_t{256} << 10) - 1;
  // As many letters as cut put the first newline exactly at index cut; the 40000 letters after it
  // force a second read.
  const std::string expected = std::string(cut, 'a') + "\n" + std::string(40000, 'b') + "\n";
  std::string crlf;
  for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string changed_late = expected;
  changed_late[expected.size() - 5] = 'c';
  // The boundary cases shift what lies at cut. In the split case the CR is the last byte of the
  // first read and its LF the first of the second. With the lone CR a letter follows instead, and
  // with two CRs only the second one belongs to the LF.
  const struct {
    const char* label;
    std::string committed;
  } cases[] = {
      {"same", expected},
      {"every line end CR LF", crlf},
      {"CR LF across two reads", expected.substr(0, cut) + "\r" + expected.substr(cut)},
      {"lone CR last of a read", expected.substr(0, cut) + "\r" + expected.substr(cut + 1)},
      {"two CRs last of a read", expected.substr(0, cut - 1) + "\r\r" + expected.substr(cut)},
      {"CR added at the very end", expected + "\r"},
      {"a byte short", expected.substr(0, expected.size() - 1)},
      {"a byte more", expected + "\n"},
      {"a byte changed late", changed_late},
      {"empty", ""},
  };
  testing::TempDir repo;
  Config config;
  for (const auto& c : cases) {
    repo.write(".derived/spec-registry/by-spec/001-a.json", c.committed);
    // Pieces of 7 bytes split the text many times within one read, while 1 MB exceeds its 302145
    // bytes and gives it in one piece.
    for (size_t piece : {size_t{7}, size_t{1} << 20}) {
      std::vector<DerivedFile> files(1);
      files[0].name = "001-a.json";
      files[0].source = std::make_shared<PieceSource>(expected, piece);
      auto freshness = check_shard_freshness(config, repo.path(), files);
      ASSERT_TRUE(freshness.has_value()) << c.label;
      EXPECT_EQ(freshness->fresh, committed_equals(LineEnds::CrLfAsLf, c.committed, expected))
          << c.label << " " << piece;
    }
  }
  // A source that fails to make its bytes fails the check.
  std::vector<DerivedFile> unmade(1);
  unmade[0].name = "001-a.json";
  unmade[0].source = std::make_shared<PieceSource>(expected, 0);
  auto failed = check_shard_freshness(config, repo.path(), unmade);
  ASSERT_FALSE(failed.has_value());
  // The source's own error kind comes through, so a failure to make the bytes is not mistaken for
  // a stale shard.
  EXPECT_EQ(failed.error().kind(), ErrorKind::Internal);
}

// Two specs with one id render two files of one name: what the writer
// leaves must be what the freshness check expects.
TEST(RegistryFreshnessTest, DuplicateIdsFreshRightAfterTheWrite) {
  testing::CorpusFixture corpus;
  corpus.minimal("001-a");
  // The directory is 001-b but the front matter claims the id 001-a, so both shards get the file
  // name 001-a.json.
  corpus.spec("001-b", "id: 001-a\ntitle: Other\nstatus: draft\ncreated: 2024-01-02\nsummary: S\n");
  CompiledCorpus compiled = corpus.compile();
  ASSERT_EQ(compiled.shards.size(), 2u);
  auto files = render_shard_files(compiled.shards);
  ASSERT_TRUE(files.has_value());
  const auto dir = corpus.repo.path() / ".derived/spec-registry/by-spec";
  // The rendered files are moved into the plan and must not be used afterwards; the check below
  // starts again from the compiled shards.
  ASSERT_TRUE(write_derived_tree(
      plan_shard_dir(new_derived_tree(corpus.repo.path()), dir, std::move(*files))));
  auto freshness = check_registry_freshness(corpus.config, corpus.repo.path(), compiled.shards);
  ASSERT_TRUE(freshness.has_value());
  EXPECT_TRUE(freshness->fresh) << freshness->actual;
}

}  // namespace
}  // namespace brackwell
