/*
 * Writes an index to disk, changes the repository or the written files, and checks what is then
 * reported as stale, blocked or unresolved. SetUp builds, plans and writes the tree once. A test
 * edits something and calls check_index_freshness, which compares a new computation with what is
 * on disk, and may call write_index again to see what regenerating clears. A stale file is one
 * that regenerating brings up to date, while an unresolved claim comes from the specs themselves
 * and outlives it. Report wording is checked on results from the check and on hand-made values.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/index/check_verdict.h"
#include "core/index/committed_index.h"
#include "core/index/diagnostics_tally.h"
#include "core/index/freshness.h"
#include "core/index/index_coverage.h"
#include "core/index/index_files.h"
#include "core/index/stale_reports.h"
#include "core/workspace/territories.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// A repository with a crate, three specs and its index written.
class CommittedIndex : public ::testing::Test {
 protected:
  TempDir repo;
  Config config;

  // 001-a and 003-c claim the same file, so deleting src/lib.rs breaks two specs at once, and
  // 003-c also declares itself complete. 002-b depends on docs/guide.md alone.
  void SetUp() override {
    repo.write("Cargo.toml", "[package]\nname = \"root\"\nversion = \"0.1.0\"\n");
    repo.write("src/lib.rs", "pub fn run() {}\n");
    repo.write("docs/guide.md", "# Guide\n\n## Setup\n");
    spec("001-a", "establishes: [src/lib.rs]\n");
    spec("002-b", "establishes:\n  - {kind: section, file: docs/guide.md, anchor: setup}\n");
    spec("003-c", "implementation: complete\nestablishes: [src/lib.rs]\n");
    write_index();
  }
  void spec(const std::string& id, const std::string& extra) {
    repo.write("specs/" + id + "/spec.md", "---\nid: " + id +
                                               "\ntitle: T\nstatus: approved\ncreated: "
                                               "2026-01-01\nsummary: s\n" +
                                               extra + "---\n# T\n");
  }
  // Building comes first, the plan is made from the build, and writing consumes the plan. A failed
  // ASSERT leaves just this helper, so the calling test carries on with whatever tree is on disk.
  void write_index() {
    auto build = build_codebase_index(config, repo.path(), 1);
    ASSERT_TRUE(build);
    auto plan = plan_index_tree(config, repo.path(), *build);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(write_derived_tree(std::move(*plan)));
  }
  // An absolute path for filesystem calls, while shard() gives a path relative to the repository
  // for repo.read and repo.write.
  fs::path index_dir() const { return repo.path() / ".derived/codebase-index"; }
  std::string shard(const std::string& name) const {
    return ".derived/codebase-index/by-spec/" + name;
  }
  // If the check fails, the empty result returned here has no stale files and would look fresh.
  // The failed EXPECT is what keeps the test from passing.
  IndexFreshness freshness() const {
    auto result = check_index_freshness(config, repo.path(), 1);
    EXPECT_TRUE(result) << (result ? "" : format_command_error(result.error()));
    return result ? *result : IndexFreshness{};
  }
  std::string error_of(const Result<IndexFreshness>& result) const {
    return result ? "no error" : format_command_error(result.error());
  }
};

TEST_F(CommittedIndex, FreshRightAfterWritingAndTheLoadedIndexIsTheComputedOne) {
  const IndexFreshness fresh = freshness();
  EXPECT_TRUE(fresh.stale_files.empty());
  EXPECT_TRUE(fresh.blocked_files.empty());
  EXPECT_TRUE(fresh.unresolved_claims.empty());
  // Three specs and one package make four shards. inputs.json is not counted.
  EXPECT_EQ(fresh.shard_count, 4u);
  EXPECT_TRUE(require_fresh_index(fresh));

  auto built = build_codebase_index(config, repo.path(), 1);
  auto loaded = load_index_with_inputs(config, repo.path());
  // Both results are dereferenced below, so the test must stop here if either is an error.
  ASSERT_TRUE(built && loaded);
  EXPECT_EQ(loaded->build.content_hash, built->index.build.content_hash);
  EXPECT_EQ(loaded->traceability.mappings, built->index.traceability.mappings);
  EXPECT_EQ(loaded->packages, built->index.packages);
  EXPECT_EQ(loaded->traceability.orphaned_specs, built->index.traceability.orphaned_specs);
  EXPECT_TRUE(loaded->build.slice_hashes.empty());

  // Without inputs.json the index still loads, under another content hash.
  fs::remove(index_dir() / "inputs.json");
  auto without = load_index_with_inputs(config, repo.path());
  ASSERT_TRUE(without);
  // The content hash takes inputs.json into account, so loading without it succeeds but gives
  // another value. The freshness check then lists the file as missing.
  EXPECT_NE(without->build.content_hash, loaded->build.content_hash);
  EXPECT_EQ(freshness().stale_files, std::vector<std::string>{"missing inputs.json"});
}

TEST_F(CommittedIndex, DifferencesByLineEndingsStrayFilesAndSchemaVersions) {
  const std::string original = repo.read(shard("001-a.json"));
  // Every line feed is replaced by a carriage return and line feed. 001-a.json is absent from the
  // stale list below, so line endings alone are no difference.
  std::string crlf;
  for (char c : original) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  repo.write(shard("001-a.json"), crlf);
  // README.md is not reported, unlike notes.json, which has a shard's extension and no spec behind
  // it. The unparsable 002-b.json is listed as modified and does not make the check fail.
  repo.write(shard("README.md"), "not a shard");
  repo.write(shard("notes.json"), "{}");
  repo.write(shard("002-b.json"), "not json");
  fs::remove_all(index_dir() / "by-package");
  EXPECT_EQ(freshness().stale_files,
            (std::vector<std::string>{"modified by-spec/002-b.json", "orphaned by-spec/notes.json",
                                      "missing by-package/root.json"}));

  // A differing file of another major fails the comparison; an identical one
  // is never read.
  std::string major2 = original;
  // This needs the text 1.2.0 in the shard. Once the schema version changes, find returns npos and
  // replace throws std::out_of_range, so the literal must be updated along with the schema.
  major2.replace(major2.find("1.2.0"), 5, "2.0.0");
  repo.write(shard("001-a.json"), major2 + " ");
  auto refused = check_index_freshness(config, repo.path(), 1);
  EXPECT_EQ(error_of(refused),
            "schema error: index schema MAJOR 2 is unsupported (this build understands 1.x)");
  repo.write(".derived/codebase-index/inputs.json", "{\"schemaVersion\": \"one\"}");
  // Restoring the shard removes the first cause of failure, so the error that follows comes from
  // inputs.json.
  repo.write(shard("001-a.json"), original);
  EXPECT_EQ(error_of(check_index_freshness(config, repo.path(), 1)),
            "schema error: index schemaVersion 'one' is not semver");
}

TEST_F(CommittedIndex, AMissingIndexAndLinksBelowTheDerivedDirectory) {
  const std::string dir = index_dir().string();
  // The link leads to the very same contents, so the refusal is due to its being a link and not to
  // any difference.
  fs::rename(index_dir() / "by-spec/001-a.json", repo.path() / "kept.json");
  fs::create_symlink(repo.path() / "kept.json", index_dir() / "by-spec/001-a.json");
  EXPECT_EQ(error_of(check_index_freshness(config, repo.path(), 1)),
            fmt::format("refused: refused to read `{}/by-spec/001-a.json`: it is a symbolic link, "
                        "and the derived tree holds only the files brackwell writes there (spec "
                        "127). Remove it and run the verb that writes it",
                        dir));
  auto strict = load_index_with_inputs(config, repo.path());
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().kind(), ErrorKind::Refused);
  auto tally = load_committed_shards(config, repo.path());
  ASSERT_TRUE(tally);
  // The tally tolerates what the strict loader refuses: it succeeds and lists the whole by-spec
  // directory as unreadable.
  EXPECT_EQ(tally->unreadable, std::vector<std::string>{"by-spec/"});

  // remove_all deletes the link itself and does not follow it. From here on there is no index, and
  // the readers differ: the check and the two loaders fail, while the remaining three return empty
  // values.
  fs::remove_all(index_dir());
  const std::string missing =
      fmt::format("io error: read {} (run `brackwell index` first?): not found", dir);
  EXPECT_EQ(error_of(check_index_freshness(config, repo.path(), 1)), missing);
  auto loaded = load_index_with_inputs(config, repo.path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(format_command_error(loaded.error()), missing);
  EXPECT_FALSE(load_committed_shards(config, repo.path()));
  EXPECT_EQ(load_committed_index_or_empty(config, repo.path()), DiagnosticsTally{});
  EXPECT_EQ(count_unwitnessed_claims(config, repo.path()), UnwitnessedCount{});
  auto slices = read_slices_document(config, repo.path());
  ASSERT_TRUE(slices);
  EXPECT_TRUE(slices->empty());
}

TEST_F(CommittedIndex, UnresolvedClaimsBlockTheirShardAndAreNotStaleness) {
  // The crate keeps its manifest, so its package shard does not change. With the added spec there
  // are now four missing files over three specs.
  fs::remove(repo.path() / "src/lib.rs");
  spec("004-d", "establishes: [gone.rs, also-gone.rs]\n");
  const IndexFreshness result = freshness();
  std::vector<std::string> claims;
  for (const UnresolvedClaim& c : result.unresolved_claims)
    claims.push_back(c.spec_id + " " + c.code + " " + c.message + " " + c.shard_path +
                     (c.implementation_complete ? " complete" : ""));
  // Within 004-d the claims are sorted, so also-gone.rs precedes gone.rs although the spec lists
  // it second. The complete mark appears on 003-c alone.
  EXPECT_EQ(claims, (std::vector<std::string>{
                        "001-a I-004 spec '001-a' file unit 'src/lib.rs' does not exist "
                        "by-spec/001-a.json",
                        "003-c I-004 spec '003-c' file unit 'src/lib.rs' does not exist "
                        "by-spec/003-c.json complete",
                        "004-d I-004 spec '004-d' file unit 'also-gone.rs' does not exist "
                        "by-spec/004-d.json",
                        "004-d I-004 spec '004-d' file unit 'gone.rs' does not exist "
                        "by-spec/004-d.json",
                    }));
  // A shard that differs and also has an unresolved claim goes here and not among the stale files.
  // 004-d has not been written yet, so it is missing and not modified.
  EXPECT_EQ(result.blocked_files,
            (std::vector<std::string>{"modified by-spec/001-a.json", "modified by-spec/003-c.json",
                                      "missing by-spec/004-d.json"}));
  EXPECT_TRUE(result.stale_files.empty());
  // The stale report looks past blocked shards and has nothing to say, while the shard report
  // below counts all three of them.
  EXPECT_EQ(render_index_stale_report(result), std::nullopt);
  EXPECT_EQ(render_shard_freshness(result)->actual,
            "3 stale shard(s):\n  blocking-diagnostics by-spec/001-a.json\n  blocking-diagnostics "
            "by-spec/003-c.json\n  blocking-diagnostics by-spec/004-d.json");
  EXPECT_EQ(summarize_unresolved_claims(result),
            "4 unresolved claim(s) over 3 spec(s), which is not staleness");
  const std::vector<std::string> lines = render_unresolved_claims(result);
  // Four claims, one extra line for the complete 003-c and one closing line make six. The extra
  // line follows its claim, which puts it at index 2 after those of 001-a and 003-c.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2],
            "    003-c declares `implementation: complete` while the unit it claims is absent: the "
            "spec and the tree disagree about what exists");
  EXPECT_EQ(lines.back(),
            "  regenerating the index does not clear this: each diagnostic is recomputed from the "
            "corpus on every run");
  auto required = require_fresh_index(result);
  ASSERT_FALSE(required);
  // Blocked shards still differ from what is on disk, so staleness is the error given here, ahead
  // of the unresolved claims.
  EXPECT_EQ(required.error().kind(), ErrorKind::Stale);

  // The build succeeds despite the missing files and writes their diagnostics into the shards.
  // Nothing differs afterwards, but the four claims remain, and the requirement now fails as a
  // validation error.
  write_index();
  const IndexFreshness regenerated = freshness();
  EXPECT_TRUE(regenerated.blocked_files.empty());
  EXPECT_EQ(regenerated.unresolved_claims.size(), 4u);
  auto blocked = require_fresh_index(regenerated);
  ASSERT_FALSE(blocked);
  ASSERT_EQ(blocked.error().kind(), ErrorKind::Validation);
  EXPECT_EQ(blocked.error().violations()[0].message,
            "unresolved claim, not staleness: spec '001-a' file unit 'src/lib.rs' does not exist; "
            "regenerating the index does not clear it, because the claim is recomputed from the "
            "corpus on every run");
  // An inputs.json difference is never blocked.
  repo.write("brackwell.toml", "[index]\n");
  const IndexFreshness edited = freshness();
  EXPECT_EQ(edited.stale_files, std::vector<std::string>{"modified inputs.json"});
  EXPECT_EQ(render_unresolved_claims(edited).back(),
            "  regenerating addresses the stale shard(s) only, not the unresolved claim(s): each "
            "diagnostic is recomputed from the corpus on every run");
}

TEST(StaleReport, SortedOnceAndCutAfterTwenty) {
  EXPECT_EQ(render_stale_report({}, 3), std::nullopt);
  std::vector<std::string> lines;
  for (int i = 25; i > 0; --i) lines.push_back(fmt::format("modified by-spec/{:02}.json", i));
  lines.push_back(lines.front());
  auto report = render_stale_report(lines, 7);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->expected, "7 shard(s) matching the corpus");
  EXPECT_TRUE(report->actual.starts_with("25 stale shard(s):\n  modified by-spec/01.json\n"));
  EXPECT_TRUE(report->actual.ends_with("\n  modified by-spec/20.json\n  and 5 more"));
  // Cutting to 20 keeps numbers 25 down to 6. Exactly twenty lines fit, so the report ends with
  // the last of them and has no line for a rest.
  lines.resize(20);
  EXPECT_TRUE(render_stale_report(lines, 7)->actual.ends_with("\n  modified by-spec/25.json"));
}

TEST(StaleReport, ClaimDescriptionNamesTheSpecUnlessTheMessageDoes) {
  UnresolvedClaim claim{"012-x", "I-005", "symbol a did not resolve", "by-spec/012-x.json", {}};
  EXPECT_EQ(describe_unresolved_claim(claim).message,
            "unresolved claim, not staleness: symbol a did not resolve (spec '012-x'); "
            "regenerating the index does not clear it, because the claim is recomputed from the "
            "corpus on every run");
  // The message now names the spec itself, so the suffix with the id is left out. Without that
  // check the id would be given twice.
  claim.message = "spec '012-x' symbol unit 'a' did not resolve";
  claim.path = "src/a.rs";
  const Violation v = describe_unresolved_claim(claim);
  EXPECT_TRUE(
      v.message.starts_with("unresolved claim, not staleness: spec '012-x' symbol unit "
                            "'a' did not resolve; regenerating"));
  EXPECT_EQ(v.path, "src/a.rs");
  EXPECT_EQ(v.severity, Severity::Error);
  EXPECT_EQ(v.code, "I-005");
}

// A tree written out from a revision holds a submodule as an empty
// directory: what only its missing files explain is no staleness, but the
// rest of a shard that reaches into it is still compared.
TEST_F(CommittedIndex, ASubmodulesMissingFilesExplainOnlyTheirOwnDifferences) {
  repo.write("vendor/lib/v.rs", "pub fn v() {}\n");
  repo.write("vendor/lib/Cargo.toml", "[package]\nname = \"vendored\"\nversion = \"0.1.0\"\n");
  spec("004-d",
       "establishes:\n  - vendor/lib/v.rs\n  - {kind: section, file: docs/guide.md, anchor: "
       "setup}\n");
  write_index();
  // Removing and recreating the directory leaves it present but empty. The index was written while
  // v.rs still existed, so its shard now claims a file that is gone.
  fs::remove_all(repo.path() / "vendor/lib");
  fs::create_directories(repo.path() / "vendor/lib");
  const std::vector<std::string> submodules = {"vendor/lib"};
  // Gathers stale files, blocked files and unresolved claims into one text, so an empty string
  // means that all three lists are empty.
  auto stale_of = [&](const std::vector<std::string>& dirs) {
    auto result = check_index_freshness(config, repo.path(), 1, dirs);
    EXPECT_TRUE(result) << error_of(result);
    std::string text;
    if (!result) return text;
    for (const std::string& line : result->stale_files) text += line + "\n";
    for (const std::string& line : result->blocked_files) text += "blocked " + line + "\n";
    for (const UnresolvedClaim& claim : result->unresolved_claims)
      text += claim.code + " " + claim.spec_id + "\n";
    return text;
  };
  EXPECT_EQ(stale_of(submodules), "");
  EXPECT_NE(stale_of({}), "");
  // Only the submodule's own directory excuses anything.
  EXPECT_NE(stale_of({"vendor/li"}), "");
  // A section moved outside the submodule stales both shards that span it.
  repo.write("docs/guide.md", "# Guide\n\nIntro.\n\n## Setup\n");
  EXPECT_EQ(stale_of(submodules),
            "modified by-spec/002-b.json\nblocked modified by-spec/004-d.json\nI-004 004-d\n");
}

// The near misses the build keeps are the ones coverage finds by reading the
// sources again, and the planned territory from given records the one from
// the committed registry.
TEST_F(CommittedIndex, TheBuildsNearMissesAreTheOnesCoverageReadsAgain) {
  std::string below = "pub fn low() {}\n";
  for (int line = 2; line < 30; ++line) below += "// filler\n";
  repo.write("src/unknown.rs", "// Spec: 999-nowhere\npub fn u() {}\n");
  repo.write("src/doc.rs", "//! Spec: 001-a\n//!Spec: 777-gone\npub fn d() {}\n");
  repo.write("src/low.rs", below + "// Spec: 002-b\n");
  repo.write("src/claimed.rs", "// Spec: 003-c\n// Spec: 999-nowhere\n");
  // The header in claimed.rs gives 003-c a new implementing path, which is part of its shard.
  // Without this second write the stale list checked below would not be empty.
  write_index();

  auto plain = check_index_freshness(config, repo.path(), 1);
  ASSERT_TRUE(plain);
  // Near misses are kept on request: the plain thread count leaves the member unset, and the
  // options with true fill it.
  EXPECT_FALSE(plain->near_miss_headers);
  auto kept = check_index_freshness(config, repo.path(), IndexBuildOptions{1, true});
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->near_miss_headers);
  EXPECT_TRUE(kept->stale_files.empty());

  auto index = load_index_with_inputs(config, repo.path());
  ASSERT_TRUE(index);
  const GovernedSources sources = collect_package_source_files(config, repo.path(), *index);
  auto read_again =
      compute_loaded_index_coverage(config, repo.path(), *index, std::nullopt, sources);
  ASSERT_TRUE(read_again);
  using Rows = std::vector<NearMissHeader>;
  // claimed.rs has no row because its first line names a known spec. 777-gone is not a spec, so
  // the second row of doc.rs has no id.
  EXPECT_EQ(read_again->near_miss_headers,
            (Rows{{"src/doc.rs", 1, NearMissReason::DocCommentMarker, "001-a"},
                  {"src/doc.rs", 2, NearMissReason::DocCommentMarker, {}},
                  {"src/low.rs", 30, NearMissReason::OutsideWindow, "002-b"},
                  {"src/unknown.rs", 1, NearMissReason::UnknownSpec, {}}}));
  const std::vector<SpecRecord> records;
  // Passing the kept headers and a record list replaces the reading done in the call above. No
  // spec in this repository plans a unit, so an empty record list gives the same planned
  // territory.
  auto given = compute_loaded_index_coverage(config, repo.path(), *index, std::nullopt, sources,
                                             &*kept->near_miss_headers, &records);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->near_miss_headers, read_again->near_miss_headers);
  EXPECT_EQ(given->planned_territory, read_again->planned_territory);
}

}  // namespace
}  // namespace brackwell
