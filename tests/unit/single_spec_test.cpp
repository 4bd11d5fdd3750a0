/*
 * Checks the compile of one spec, picked by reference, against the rest of the corpus. Each test
 * lays out specs in a temporary repository, in some cases commits the registry and then changes
 * files, and compares the verdict's findings. The spec under test is read from the working tree,
 * while its neighbours come from the committed records, so the order of writing, committing and
 * editing decides what the compile sees. Findings can be present in a verdict that still passes.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compile/shard_files.h"
#include "core/compile/single_spec.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
namespace fs = std::filesystem;

// A compile that fails outright is reported as a test failure here and yields a default verdict,
// so the calling test goes on to its own comparisons without touching a missing value.
CompileSpecVerdict validate(const CorpusFixture& corpus, std::string_view reference) {
  auto verdict = compile_one_spec(corpus.repo.path(), corpus.config, reference);
  EXPECT_TRUE(verdict.has_value()) << (verdict ? "" : format_command_error(verdict.error()));
  return verdict ? std::move(*verdict) : CompileSpecVerdict{};
}

// Joins code and message and keeps the verdict's order, so the tests also pin the order of the
// findings.
std::vector<std::string> lines(const CompileSpecVerdict& verdict) {
  std::vector<std::string> out;
  for (const Violation& v : verdict.violations) out.push_back(v.code + " " + v.message);
  return out;
}

// The ordinal 010 is enough to find the spec. The verdict is named after the directory 010-dir,
// not after the id 010-other that the frontmatter declares.
TEST(SingleSpec, IdDifferingFromItsDirectory) {
  CorpusFixture corpus;
  corpus.spec("010-dir",
              "id: 010-other\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n");
  CompileSpecVerdict verdict = validate(corpus, "010");
  EXPECT_EQ(verdict.spec_id, "010-dir");
  EXPECT_EQ(verdict.spec_path, "specs/010-dir/spec.md");
  EXPECT_EQ(lines(verdict),
            (std::vector<std::string>{"V-001 directory '010-dir' does not equal id '010-other'"}));
  EXPECT_FALSE(verdict.passed);
}

TEST(SingleSpec, CommittedRecordsTakePartInTheCorpusChecks) {
  CorpusFixture corpus;
  corpus.minimal("010-a");
  corpus.minimal("020-base", "depends_on: [\"030\"]\n");
  corpus.minimal("030-top");
  corpus.commit_registry();

  // The spec moved to a new directory under a new id with the same ordinal;
  // the committed 010-a is still there. Found by code, not by discovery.
  fs::remove_all(corpus.repo.path() / "specs/010-a");
  // Both findings need a different source: the shared prefix shows up because 010-a is still a
  // committed record, and 999-gone matches neither a record nor the spec itself.
  corpus.minimal("010-b", "depends_on: [999-gone]\n");
  EXPECT_EQ(lines(validate(corpus, "010-b")),
            (std::vector<std::string>{
                "V-004 numeric prefix '010' is shared by '010-a' and '010-b'",
                "V-010 depends_on '999-gone' does not resolve to an existing spec"}));

  // Closing a cycle with committed specs; a bare ordinal resolves against them.
  corpus.minimal("030-top", "depends_on: [\"020\"]\n");
  // The committed 020-base supplies the edge to 030-top and the edited document supplies the edge
  // back. 010-b is on disk but was not committed, so its clash with 010-a is not reported here.
  CompileSpecVerdict cycle = validate(corpus, "030-top");
  EXPECT_EQ(lines(cycle),
            (std::vector<std::string>{"V-014 depends_on cycle: 020-base -> 030-top -> 020-base"}));
  EXPECT_FALSE(cycle.passed);
}

TEST(SingleSpec, UnloadableRegistryCountsAsEmpty) {
  CorpusFixture corpus;
  corpus.minimal("001-a");
  corpus.minimal("002-b", "depends_on: [001-a]\n");
  corpus.commit_registry();
  // Replaces a good shard after the commit. The directory of 001-a is still on disk, yet the
  // dependency stays unresolved, and that finding alone does not fail the verdict.
  corpus.repo.write(".derived/spec-registry/by-spec/001-a.json", "{\"specVersion\": \"2.0.0\"}");
  CompileSpecVerdict verdict = validate(corpus, "002");
  EXPECT_EQ(
      lines(verdict),
      (std::vector<std::string>{"V-010 depends_on '001-a' does not resolve to an existing spec"}));
  EXPECT_TRUE(verdict.passed);
}

TEST(SingleSpec, UnrepresentableDeclaredValueIsTheOnlyFinding) {
  CorpusFixture corpus;
  // Declaring the key makes its value something the record has to carry, and JSON has no form for
  // NaN.
  corpus.config.frontmatter.extra_known_keys = {"stamp"};
  corpus.minimal("001-a", "stamp: .nan\n");
  CompileSpecVerdict verdict = validate(corpus, "001-a");
  ASSERT_EQ(verdict.violations.size(), 1u);
  EXPECT_EQ(verdict.violations[0].code, "V-013");
  EXPECT_TRUE(verdict.violations[0].message.starts_with(
      "declared extra-frontmatter key 'stamp' carries an unrepresentable YAML value: "));
  EXPECT_FALSE(verdict.passed);
}

TEST(SingleSpec, UnknownReferenceReadsNothing) {
  CorpusFixture corpus;
  corpus.minimal("001-a");
  // Calls the compile directly because validate() treats an error as a test failure, and here the
  // error is the expected result.
  auto verdict = compile_one_spec(corpus.repo.path(), corpus.config, "002");
  ASSERT_FALSE(verdict);
  EXPECT_EQ(format_command_error(verdict.error()), "not found: spec '002'");
}

}  // namespace
}  // namespace brackwell
