/*
 * Checks the parts of compilation that can be tested without compiling a corpus: making shard
 * files whole or in pieces, merging recomputed violations into stored ones, finishing a spec's
 * verdict, and listing spec directories. Except for the directory listing, the inputs are built in
 * memory. For shards, the bytes rendered whole are the reference, and each way of writing in
 * pieces must reproduce them.
 */
#include <gtest/gtest.h>

#include "core/compile/loader_violations.h"
#include "core/compile/shard_files.h"
#include "core/compile/spec_dirs.h"
#include "core/compile/spec_verdict.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

// Violations are compared whole, so the shared defaults for severity and path let two calls with
// the same code and message make equal ones. A path of nullopt gives a finding tied to no file.
Violation v(std::string code, std::string message, Severity severity = Severity::Error,
            std::optional<std::string> path = "specs/001-a/spec.md") {
  return Violation{std::move(code), severity, std::move(message), std::move(path), {}};
}

// The later entry also keeps its own place: 001-a.json comes out after 002-b.json, although its
// first version stood before it. A list without repeats keeps its order.
TEST(ShardFilesTest, OneFileNameKeepsTheLaterBytes) {
  std::vector<DerivedFile> files = {
      {"001-a.json", "first"}, {"002-b.json", "b"}, {"001-a.json", "second"}};
  EXPECT_EQ(unique_shard_files(files),
            (std::vector<DerivedFile>{{"002-b.json", "b"}, {"001-a.json", "second"}}));
  std::vector<DerivedFile> distinct = {{"001-a.json", "a"}, {"002-b.json", "b"}};
  EXPECT_EQ(unique_shard_files(distinct), distinct);
}

// A shard over the held size is made in pieces as it is written; pieces of
// any size join to the bytes rendered whole, and the small shard beside it
// is made whole, the same bytes either way it is asked for.
TEST(ShardFilesTest, ALargeShardIsMadeInPiecesOfTheSameBytes) {
  std::vector<RegistrySpecShard> shards(2);
  for (size_t i = 0; i < shards.size(); ++i) {
    shards[i].spec_version = std::string(kRegistrySpecVersion);
    shards[i].shard_hash = std::string(64, 'a' + static_cast<char>(i));
    shards[i].record.id = i == 0 ? "001-large" : "002-small";
    shards[i].record.spec_path = "specs/" + shards[i].record.id + "/spec.md";
  }
  SectionDigestMap& digests = shards[0].record.section_digests;
  // More than one piece of the writer's (256 KB).
  for (int i = 0; i < 12000; ++i) {
    // The quotes must be escaped in the JSON, so the piecewise writer is also tested on text that
    // is longer in the output than in the record.
    const std::string title = "Heading \"number\" " + std::to_string(i);
    shards[0].record.section_headings.push_back(title);
    digests.insert_or_assign("heading-number-" + std::to_string(i), std::string(64, 'f'));
  }
  shards[1].record.section_headings.push_back("Only");
  auto held = render_shard_files(shards).value();
  // The limit of 64 KB falls between the two shards: the digests of the first alone hold 12000
  // times 64 characters, 768000 bytes, while the second has a single heading.
  auto written = shard_files_to_write(shards, 64 * 1024).value();
  ASSERT_EQ(written.size(), 2u);
  ASSERT_NE(written[0].source, nullptr);
  EXPECT_EQ(written[0].bytes, "");
  // The outer value says that the call succeeded, the inner one that there is no whole text. A
  // shard over the limit reports this as a normal answer, and its bytes must be taken through
  // pieces().
  EXPECT_FALSE(written[0].source->whole().value().has_value());
  ASSERT_NE(written[1].source, nullptr);
  EXPECT_EQ(written[1].name, held[1].name);
  EXPECT_EQ(written[1].source->whole().value(), held[1].bytes);
  std::string small;
  ASSERT_TRUE(written[1].source->pieces([&](std::string_view bytes) {
    small += bytes;
    return true;
  }));
  EXPECT_EQ(small, held[1].bytes);
  // The sizes run from one byte to 16 MB, which is more than the whole shard, so both very many
  // pieces and a single one are covered.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 24}) {
    std::string joined;
    size_t pieces = 0;
    auto made = render_registry_spec_shard_in_pieces(shards[0], piece, [&](std::string_view bytes) {
      joined += bytes;
      ++pieces;
      return true;
    });
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(joined, held[0].bytes) << piece;
    if (piece == 4096) {
      // More pieces than one for every 8192 bytes means that they average less than twice the size
      // asked for, so the shard was not handed over in one go.
      EXPECT_GT(pieces, held[0].bytes.size() / 8192);
    }
  }
  std::string first;
  ASSERT_TRUE(written[0].source->pieces([&](std::string_view bytes) {
    // Assigned, not appended: if the writer went on after false, a later piece would replace the
    // first and the prefix check would fail. Stopping early still counts as success.
    first = bytes;
    return false;
  }));
  EXPECT_EQ(first, held[0].bytes.substr(0, first.size()));
  EXPECT_LT(first.size(), held[0].bytes.size());
}

// The stored list stays as it is, and recomputed findings are added behind it in their own order.
// V-018 and V-019 match a stored one and are dropped, while V-003, V-020 and V-021 are added,
// which makes seven.
TEST(LoaderViolationsTest, AmendsVerificationFindingsCountOnce) {
  std::vector<Violation> list = {v("V-018", "stored"), v("V-021", "local"), v("V-019", "twice"),
                                 v("V-019", "twice")};
  append_recomputed(list, {v("V-003", "dup", Severity::Error, std::nullopt), v("V-018", "stored"),
                           v("V-019", "twice"), v("V-020", "new"), v("V-021", "local")});
  // One V-019 of the two stored is matched; V-021 is not one of the twice-run codes.
  EXPECT_EQ(list, (std::vector<Violation>{v("V-018", "stored"), v("V-021", "local"),
                                          v("V-019", "twice"), v("V-019", "twice"),
                                          v("V-003", "dup", Severity::Error, std::nullopt),
                                          v("V-020", "new"), v("V-021", "local")}));
}

// The two V-010 warnings keep their order behind V-004, so equal codes are not reordered. One
// error is enough to fail the verdict, while warnings alone pass.
TEST(SpecVerdictTest, SortedByCodeStablyAndPassedOnWarnings) {
  CompileSpecVerdict verdict{
      "050-a",
      "specs/050-a/spec.md",
      {v("V-010", "w1", Severity::Warning), v("V-004", "e"), v("V-010", "w2", Severity::Warning)}};
  CompileSpecVerdict done = finish_spec_verdict(verdict);
  EXPECT_FALSE(done.passed);
  EXPECT_EQ(done.violations[0].code, "V-004");
  EXPECT_EQ(done.violations[1].message, "w1");
  EXPECT_EQ(done.violations[2].message, "w2");
  // `done` still says it failed when it goes in again, so the pass shows that the answer is worked
  // out from the violations that are left and not carried over.
  done.violations.erase(done.violations.begin());
  EXPECT_TRUE(finish_spec_verdict(done).passed);

  auto json = compile_spec_verdict_to_json(finish_spec_verdict({"050-a", "p", {}}));
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->dump(), R"({"passed":true,"specId":"050-a","specPath":"p","violations":[]})");
  // The byte 0xFF cannot occur in UTF-8, so the id has no JSON form and the conversion gives no
  // value.
  EXPECT_FALSE(compile_spec_verdict_to_json({"bad\xff", "p", {}}).has_value());
}

// Written out of order to show the sorting. 003-none has no spec.md, plain.md is not a directory,
// and in 004-dir the name spec.md belongs to a directory, so none of the three is listed.
TEST(SpecDirsTest, NamesOfDirectoriesHoldingASpecFileSorted) {
  testing::TempDir repo;
  repo.write("specs/002-b/spec.md", "");
  repo.write("specs/001-a/spec.md", "");
  repo.write("specs/003-none/notes.md", "");
  repo.write("specs/plain.md", "");
  std::filesystem::create_directories(repo.path() / "specs/004-dir/spec.md");
  auto names = list_spec_dirs(repo.path() / "specs");
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"001-a", "002-b"}));
  // A specs directory that does not exist is a read error, not an empty list. Only the start of
  // the message is compared, which leaves the reason after the colon open.
  auto missing = list_spec_dirs(repo.path() / "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(missing.error().message().starts_with("cannot read specs dir " +
                                                    (repo.path() / "nope").string() + ": "));
}

}  // namespace
}  // namespace brackwell
