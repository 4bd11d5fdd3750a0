/*
 * Runs `index`, `index check` and `check` end to end and compares their text, JSON and exit status
 * with what is expected. The fixture cases start from the same one-crate corpus, build the derived
 * files, then edit a source, a spec or a setting and ask again. What counts as stale therefore
 * depends on which writes come after the last build. Status 0 stands for an accepted state, 1 for
 * a finding, 3 for wrong usage and 4 for an index that cannot be read. The last test works on the
 * committed demo instead, and rebuilds it in a copy.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// A crate with two sources and a spec that claims them, one by a span.
Files ledger() {
  // The spec claims lib.rs as a whole file but entry.rs only through the symbol `Entry`; `post` is
  // claimed by nobody. Several cases below count on exactly one package, one spec and one
  // unwitnessed claim.
  return {
      {"Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n"},
      {"crates/ledger/Cargo.toml", "[package]\nname = \"ledger\"\nversion = \"0.1.0\"\n"},
      {"crates/ledger/src/lib.rs", "pub mod entry;\n"},
      {"crates/ledger/src/entry.rs", "pub struct Entry;\n\npub fn post() {}\n"},
      {"specs/001-a/spec.md",
       index_spec("001-a",
                  "implementation: complete\nestablishes:\n  - crates/ledger/src/lib.rs\n"
                  "  - {kind: symbol, id: ledger::entry::Entry}\n")},
  };
}

class IndexE2e : public RepoTest {
 protected:
  // The full path is needed because the program prints it in its build summary and in its io
  // error.
  std::string index_dir() const { return (repo.path() / ".derived/codebase-index").string(); }
  std::string shard(const std::string& id) const {
    return repo.read(".derived/codebase-index/by-spec/" + id + ".json");
  }
};

TEST_F(IndexE2e, BuildWritesDeterministicShardsAndCheckFindsThemFresh) {
  write(ledger());
  CliOutput built = run({"index"});
  EXPECT_EQ(built.out, "indexed 1 package(s), 1 mapping(s) -> " + index_dir() +
                           " (0 error diagnostic(s), 0 warning(s))\n");
  EXPECT_EQ(built.err, "");
  EXPECT_EQ(built.status, 0);
  for (const char* file : {"by-spec/001-a.json", "by-package/ledger.json", "inputs.json"})
    EXPECT_TRUE(repo.exists(std::string(".derived/codebase-index/") + file)) << file;
  // No slices are configured, so the build leaves no slices file behind.
  EXPECT_FALSE(repo.exists(".derived/codebase-index/slices.json"));
  // The first build is committed so that git can compare the second with it: an empty porcelain
  // status means the rebuild changed no byte and added no file that git would report.
  repo.commit_all("index");
  EXPECT_EQ(run({"index"}).status, 0);
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");

  CliOutput fresh = run({"index", "check"});
  EXPECT_EQ(fresh.out, "index is fresh\n  unwitnessed claims: 1\n");
  EXPECT_EQ(fresh.err, "");
  EXPECT_EQ(fresh.status, 0);

  CliOutput json = run({"index", "check", "--json"});
  const auto verdict = nlohmann::json::parse(json.out);
  EXPECT_EQ(verdict["verb"], "index.check");
  EXPECT_EQ(verdict["outcome"], "ok");
  // nlohmann::json keeps object keys sorted, so the dump can be compared as text whatever order
  // the program wrote the keys in.
  EXPECT_EQ(verdict["report"].dump(),
            R"({"diagnostics":{"byCode":{},"errors":0,"warnings":0},"fresh":true,)"
            R"("unwitnessed":{"allowed":0,"total":1}})");
  EXPECT_EQ(json.err, "");
}

TEST_F(IndexE2e, AnEditStalesTheIndexAndBrokenIndexesFail) {
  write(ledger());
  ASSERT_EQ(run({"index"}).status, 0);
  // Only `post` goes away and the claimed `Entry` stays, yet the spec's shard becomes stale. The
  // package shard does not, so one of the two shards is reported.
  repo.write("crates/ledger/src/entry.rs", "pub struct Entry;\n");
  CliOutput stale = run({"index", "check"});
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.err,
            "index is STALE (run `brackwell index` to refresh)\n1 stale shard(s):\n"
            "  modified by-spec/001-a.json\n");
  EXPECT_EQ(stale.status, 1);
  CliOutput json = run({"index", "check", "--json"});
  const auto verdict = nlohmann::json::parse(json.out);
  EXPECT_EQ(verdict["exitCode"], 1);
  // The two shards are by-spec/001-a.json and by-package/ledger.json; inputs.json is not counted.
  EXPECT_EQ(verdict["report"]["expected"], "2 shard(s) matching the corpus");
  EXPECT_EQ(verdict["report"]["actual"], "1 stale shard(s):\n  modified by-spec/001-a.json");

  std::string major2 = shard("001-a");
  // The first `1.2.0` in the shard is its schema version. If the indexer moves to another version
  // this text must follow, since `replace` throws when `find` has no match.
  major2.replace(major2.find("1.2.0"), 5, "2.0.0");
  repo.write(".derived/codebase-index/by-spec/001-a.json", major2);
  // The source edit above is still not indexed, but the answer is the schema error with status 4
  // and not staleness: the version is judged first.
  CliOutput refused = run({"index", "check"});
  EXPECT_EQ(refused.err,
            "brackwell: schema error: index schema MAJOR 2 is unsupported (this build understands "
            "1.x)\n");
  EXPECT_EQ(refused.status, 4);

  std::filesystem::remove_all(index_dir());
  const std::string missing =
      "io error: read " + index_dir() + " (run `brackwell index` first?): not found";
  CliOutput gone = run({"index", "check"});
  EXPECT_EQ(gone.err, "brackwell: " + missing + "\n");
  EXPECT_EQ(gone.status, 4);
  // With `--json` a missing index is still reported on standard output, as an error object of kind
  // `io`, and the exit status stays 4.
  CliOutput gone_json = run({"index", "check", "--json"});
  EXPECT_EQ(nlohmann::json::parse(gone_json.out)["error"]["kind"], "io");
  EXPECT_EQ(gone_json.status, 4);
}

TEST_F(IndexE2e, UnresolvedClaimsByProgressAndTheirReports) {
  write(ledger());
  // Both specs claim a file that does not exist. 002-b says it is complete, so its claim is the
  // error I-004; 003-c is a draft, so the same gap is only the warning W-001.
  write({{"specs/002-b/spec.md",
          index_spec("002-b", "implementation: complete\nestablishes: [src/gone.rs]\n")},
         {"specs/003-c/spec.md", index_spec("003-c", "establishes: [src/missing.rs]\n", "draft")}});
  CliOutput built = run({"index"});
  EXPECT_EQ(built.err,
            "  I-004 [src/gone.rs] spec '002-b' file unit 'src/gone.rs' does not exist\n"
            "  W-001 [src/missing.rs] spec '003-c' file unit 'src/missing.rs' does not exist\n");
  // Building reports the error but still succeeds and writes the shards. Turning it into a failure
  // is left to `index check`, below.
  EXPECT_EQ(built.status, 0);
  EXPECT_TRUE(built.out.ends_with("(1 error diagnostic(s), 1 warning(s))\n")) << built.out;

  CliOutput check = run({"index", "check"});
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err,
            "index: UNRESOLVED CLAIM: 1 unresolved claim(s) over 1 spec(s), which is not "
            "staleness\n"
            "  I-004 002-b: spec '002-b' file unit 'src/gone.rs' does not exist\n"
            "    002-b declares `implementation: complete` while the unit it claims is absent: the "
            "spec and the tree disagree about what exists\n"
            "  regenerating the index does not clear this: each diagnostic is recomputed from the "
            "corpus on every run\n");
  EXPECT_EQ(check.status, 1);
  // The committed shards are what the corpus gives: nothing is stale, and
  // the claim alone fails the check.
  const auto verdict = nlohmann::json::parse(run({"index", "check", "--json"}).out);
  EXPECT_EQ(verdict["exitCode"], 1);
  // `fresh` is true while the exit code is 1, so a caller must not take one for the other.
  EXPECT_EQ(verdict["report"]["fresh"], true);
  EXPECT_FALSE(verdict["report"].contains("actual"));
  EXPECT_EQ(verdict["report"]["unresolvedClaims"][0]["code"], "I-004");

  // Without the error only the draft's W-001 is left: fresh, unless refused.
  repo.write("src/gone.rs", "x");
  // The new file changes what the corpus gives, so the index is rebuilt first; otherwise the check
  // below would answer STALE instead of showing the warning.
  ASSERT_EQ(run({"index"}).status, 0);
  CliOutput warned = run({"index", "check"});
  EXPECT_EQ(warned.out,
            "index is fresh (1 warning(s), 0 error(s): 1 W-001)\n  unwitnessed claims: 2\n");
  EXPECT_EQ(warned.status, 0);
  // The switch changes the wording and turns status 0 into 1, but the text stays on standard
  // output because the index itself is fresh.
  CliOutput refused = run({"index", "check", "--fail-on-unresolved"});
  EXPECT_EQ(refused.out,
            "index is fresh; --fail-on-unresolved refuses (1 warning(s), 0 error(s): 1 W-001)\n"
            "  unwitnessed claims: 2\n");
  EXPECT_EQ(refused.status, 1);
  // Stale on top: the ledger line names what the committed shards record.
  repo.write("specs/003-c/spec.md", index_spec("003-c", "establishes: [src/other.rs]\n", "draft"));
  // Staleness wins over the refusal. The one W-001 counted here is the stored one for
  // src/missing.rs, though the spec now claims src/other.rs.
  CliOutput stale = run({"index", "check", "--fail-on-unresolved"});
  EXPECT_EQ(stale.err,
            "index is STALE (run `brackwell index` to refresh)\n1 stale shard(s):\n"
            "  modified by-spec/003-c.json\n"
            "  the stale ledger also records 1 warning(s), 0 error(s): 1 W-001\n");
  EXPECT_EQ(stale.status, 1);
}

TEST_F(IndexE2e, CommentHeadersWithinTheFirstSixteenLines) {
  write(ledger());
  repo.write("crates/ledger/src/five.rs", "//\n//\n//\n//\n// Spec: specs/001-a/spec.md\n");
  repo.write("crates/ledger/src/seventeen.rs", std::string(16, '\n') + "// Spec: 001-a\n");
  ASSERT_EQ(run({"index"}).status, 0);
  const auto mapping = nlohmann::json::parse(shard("001-a"))["mapping"];
  // The paths come out sorted, with the header's file between the two claimed ones, and `source`
  // tells how each was found.
  EXPECT_EQ(mapping["implementingPaths"].dump(),
            R"([{"path":"crates/ledger/src/entry.rs","source":"spec-edge"},)"
            R"({"path":"crates/ledger/src/five.rs","source":"comment-header"},)"
            R"({"path":"crates/ledger/src/lib.rs","source":"spec-edge"}])");
}

TEST_F(IndexE2e, SlicesAndTheLegacyIndexFile) {
  write(ledger());
  repo.write("brackwell.toml", "[index.slices]\nledger = [\"crates/ledger/**/*.rs\"]\n");
  // A single-file index is planted here to show that a build removes it.
  repo.write(".derived/codebase-index/index.json", "{}");
  ASSERT_EQ(run({"index"}).status, 0);
  EXPECT_FALSE(repo.exists(".derived/codebase-index/index.json"));
  const auto slices = nlohmann::json::parse(repo.read(".derived/codebase-index/slices.json"));
  ASSERT_TRUE(slices.contains("ledger"));
  EXPECT_EQ(run({"index", "check", "--slice", "ledger"}).out,
            "slice 'ledger' is fresh\n  unwitnessed claims: 1\n");

  repo.write("crates/ledger/src/lib.rs", "pub mod entry;\npub mod more;\n");
  CliOutput stale = run({"index", "check", "--slice", "ledger"});
  // The expected value is the one stored in slices.json by the build. The actual one is recomputed
  // from the edited lib.rs, so only the text up to it is compared.
  EXPECT_TRUE(
      stale.err.starts_with("slice 'ledger' is STALE (run `brackwell index` to refresh)\n"
                            "  expected: " +
                            slices["ledger"].get<std::string>() + "\n  actual:   "))
      << stale.err;
  EXPECT_EQ(stale.status, 1);
  const auto verdict =
      nlohmann::json::parse(run({"index", "check", "--slice", "ledger", "--json"}).out);
  EXPECT_EQ(verdict["report"]["expected"], slices["ledger"]);
  EXPECT_FALSE(verdict["report"].contains("unresolvedClaims"));

  // The index is still stale from the edit above, yet an undeclared slice name is answered as a
  // usage error with status 3.
  CliOutput unknown = run({"index", "check", "--slice", "other"});
  EXPECT_EQ(unknown.err,
            "brackwell: usage error: unknown slice 'other' (declare it under [index.slices] in "
            "brackwell.toml)\n");
  EXPECT_EQ(unknown.status, 3);

  // Once the setting is gone, a rebuild must also delete the old slices file, not just stop
  // writing it.
  repo.write("brackwell.toml", "");
  ASSERT_EQ(run({"index"}).status, 0);
  EXPECT_FALSE(repo.exists(".derived/codebase-index/slices.json"));
}

TEST_F(IndexE2e, CheckAnswersForTheRegistryAndTheIndex) {
  write(ledger());
  // `check` reads both trees and each has its own writer, so `compile` and `index` must both run
  // before it can say fresh twice.
  ASSERT_EQ(run({"compile"}).status, 0);
  ASSERT_EQ(run({"index"}).status, 0);
  CliOutput fresh = run({"check"});
  EXPECT_EQ(fresh.out,
            "spec-registry: fresh\ncodebase-index: fresh\n  unwitnessed claims: 1 (0 allowed by "
            "[lint] unwitnessed_allowed)\n");
  EXPECT_EQ(fresh.err, "");
  EXPECT_EQ(fresh.status, 0);

  CliOutput json = run({"check", "--json"});
  const auto verdict = nlohmann::json::parse(json.out);
  EXPECT_EQ(verdict["verb"], "check");
  EXPECT_EQ(verdict["report"]["registry"].dump(),
            R"({"fresh":true,"validationPassed":true,"warnings":0})");
  EXPECT_EQ(verdict["report"]["index"]["fresh"], true);
  EXPECT_EQ(json.err, "");

  // Both halves stale: each says so on standard error, and the exit code is 1.
  repo.write(
      "specs/001-a/spec.md",
      index_spec("001-a", "implementation: complete\nestablishes: [crates/ledger/src/lib.rs]\n"));
  // Dropping the symbol claim changes the registry record and the index shard alike, so this one
  // edit makes both halves stale.
  CliOutput stale = run({"check"});
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.err,
            "spec-registry: STALE\n1 stale shard(s):\nmodified 001-a.json\n"
            "codebase-index: STALE (run `brackwell index`)\n1 stale shard(s):\n"
            "  modified by-spec/001-a.json\n");
  EXPECT_EQ(stale.status, 1);

  // A corpus that fails validation is a finding; the index half is still told.
  repo.write("specs/002-b/spec.md", "---\nid: 002-b\n---\n");
  // The new spec has nothing but an id, which fails validation. `fresh` is then false because
  // staleness was not computed, not because a shard differs. The index is stale in any case, as it
  // was not rebuilt after the previous edit.
  CliOutput invalid = run({"check", "--json"});
  const auto report = nlohmann::json::parse(invalid.out)["report"];
  EXPECT_EQ(report["registry"].dump(), R"({"fresh":false,"validationPassed":false,"warnings":0})");
  EXPECT_EQ(report["index"]["fresh"], false);
  EXPECT_EQ(invalid.status, 1);
  CliOutput invalid_text = run({"check"});
  EXPECT_TRUE(invalid_text.err.starts_with(
      "spec-registry: INVALID: the corpus fails validation, so staleness was not computed (run "
      "`brackwell compile --check` for the violations)\ncodebase-index: STALE"))
      << invalid_text.err;
}

TEST_F(IndexE2e, CheckRefusalSwitchesAreIndependent) {
  write(ledger());
  write({{"specs/002-b/spec.md", index_spec("002-b", "establishes: [src/later.rs]\n", "draft")},
         {"specs/003-c/spec.md", index_spec("003-c", "establishes: [a.rs]\ndomain: none\n")},
         {"a.rs", "x"}});
  ASSERT_EQ(run({"compile"}).status, 0);
  ASSERT_EQ(run({"index"}).status, 0);
  // The draft's missing src/later.rs is only a warning, so the plain check passes. The same corpus
  // fails under the switch, and only the index line changes.
  CliOutput plain = run({"check"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  CliOutput unresolved = run({"check", "--fail-on-unresolved"});
  EXPECT_EQ(unresolved.out,
            "spec-registry: fresh\ncodebase-index: fresh, but REFUSED: 1 unresolved unit "
            "diagnostic(s) (--fail-on-unresolved)\n  unwitnessed claims: 2 (0 allowed by [lint] "
            "unwitnessed_allowed)\n");
  EXPECT_EQ(unresolved.status, 1);
}

}  // namespace
}  // namespace brackwell::testing

namespace brackwell::testing {
namespace {

namespace fs = std::filesystem;

// The demo's committed index must keep up with the indexer: when this fails,
// run `scripts/run --repo examples/demo index` and commit the result.
TEST(IndexDemo, CommittedIndexIsFreshAndRebuildsToTheSameBytes) {
  const fs::path demo = source_dir() / "examples/demo";
  CliOutput check = run_brackwell({"--repo", demo.string(), "check"});
  // The whole output is compared, so a claim in the demo that became unwitnessed would fail here
  // too, through the extra line it adds.
  EXPECT_EQ(check.out, "spec-registry: fresh\ncodebase-index: fresh\n");
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.status, 0);

  TempDir copy;
  fs::copy(demo, copy.path(), fs::copy_options::recursive);
  // The copied index is deleted before the build, so the files compared below can only come from
  // this run. Working in a copy also keeps the build from writing into the source tree.
  fs::remove_all(copy.path() / ".derived/codebase-index");
  CliOutput built = run_brackwell({"--repo", copy.path().string(), "index"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  for (const auto& entry : fs::recursive_directory_iterator(demo / ".derived/codebase-index")) {
    if (!entry.is_regular_file()) continue;
    // The path relative to the demo, such as `.derived/codebase-index/inputs.json`, names the same
    // file in the copy.
    const fs::path relative = entry.path().lexically_relative(demo);
    EXPECT_EQ(copy.read(relative.string()), [&] {
      std::ifstream in(entry.path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }()) << relative;
  }
}

}  // namespace
}  // namespace brackwell::testing
