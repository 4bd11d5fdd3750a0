/*
 * Drives the index sub-verbs through the command line and compares their output, error text and
 * exit status, often byte for byte. Most tests write files into a fixture repository, call build()
 * to compile, index and commit, and then query that state or damage it. What is written after
 * build() is what makes an index stale, a shard unreadable or a file untracked, so the order of
 * those steps matters. The last test instead queries examples/demo as it stands in the checkout,
 * without building it. Both render comparisons mask the content hash first.
 */
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// The contentHash line differs with every change to the fixture.
std::string mask_hash(const std::string& text) {
  // The pattern wants exactly 64 lowercase hex digits and a line end, so a hash of any other form
  // stays in the text and the caller's comparison fails.
  static const std::regex hash("- contentHash: [0-9a-f]{64}\n");
  return std::regex_replace(text, hash, "- contentHash: HASH\n");
}

// A source whose line 2 names an unknown spec, line 20 a known one below
// the header window and line 65 one that is never looked at.
std::string near_miss_source() {
  std::string text;
  for (int line = 1; line <= 70; ++line) {
    if (line == 2) {
      text += "// Spec: 999-missing\n";
    } else if (line == 20 || line == 65) {
      text += "// Spec: 001-a\n";
    } else {
      text += "pub fn f" + std::to_string(line) + "() {}\n";
    }
  }
  return text;
}

Files crate() {
  return {
      {"Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n"},
      {"crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
      {"crates/core/src/lib.rs", "pub mod near;\n"},
      {"crates/core/src/near.rs", near_miss_source()},
      {"specs/001-a/spec.md",
       index_spec("001-a", "implementation: complete\nestablishes:\n  - crates/core/src/lib.rs\n")},
      {"specs/002-b/spec.md",
       index_spec("002-b",
                  "establishes:\n  - {kind: file, path: crates/core/src/later.rs, planned: true}\n"
                  "  - {kind: file, path: crates/core/Cargo.toml, planned: true}\n",
                  "draft")},
  };
}

// Tests write their files first and call build() last, since the commit has to contain them.
class IndexReportsE2e : public RepoTest {
 protected:
  // Compiles the registry, builds the index and commits both.
  void build() {
    // A fatal assertion leaves only build(), not the test that called it; after a failure here the
    // test carries on without the commit.
    ASSERT_EQ(run({"compile"}).status, 0);
    CliOutput indexed = run({"index"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    // The commit leaves a clean work tree, which the `git status` check on same-named packages
    // relies on, and makes guides/gone.md a tracked file before the coverage test removes it.
    repo.commit_all("build");
  }
};

TEST_F(IndexReportsE2e, RenderOfAnEmptyIndex) {
  // The placeholder makes the specs directory exist without a spec in it. With no package either,
  // render prints both table heads without rows and leaves out the "Untraced code" section that
  // the demo's render has.
  repo.write("specs/.keep", "");
  build();
  CliOutput render = run({"index", "render"});
  EXPECT_EQ(mask_hash(render.out),
            "# brackwell codebase index\n\n- schemaVersion: 1.2.0\n- contentHash: HASH\n"
            "\n## Packages\n\n| name | path | kind | version | spec |\n|---|---|---|---|---|\n"
            "\n## Traceability\n\n| spec | status | paths | units |\n|---|---|---|---|\n");
  EXPECT_EQ(render.err, "");
  EXPECT_EQ(render.status, 0);
}

TEST_F(IndexReportsE2e, ReadersNeedACommittedIndex) {
  repo.write("specs/.keep", "");
  // No build() has run here. Each reader must keep stdout empty, point to `brackwell index` on
  // stderr and exit with 4, the same status as an unreadable --paths-from list.
  for (const char* sub : {"render", "orphans", "diagnostics"}) {
    CliOutput out = run({"index", sub});
    EXPECT_EQ(out.out, "") << sub;
    EXPECT_TRUE(out.err.starts_with("brackwell: io error: read ")) << out.err;
    EXPECT_TRUE(out.err.ends_with("(run `brackwell index` first?): not found\n")) << out.err;
    EXPECT_EQ(out.status, 4) << sub;
  }
  // With --json the failure is an object on stdout, and its verb joins the two command words with
  // a dot.
  CliOutput json = run({"index", "orphans", "--json"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["verb"], "index.orphans");
}

TEST_F(IndexReportsE2e, OrphansSplitInFlightFromOrphaned) {
  // None of the four claims a path, so only status and implementation decide the group. 001-done
  // is a draft yet orphaned, because a complete implementation outweighs the draft status; 003-wip
  // is in flight through its implementation alone, 004-draft through its status alone, and
  // 002-idle has neither.
  write({{"specs/001-done/spec.md", index_spec("001-done", "implementation: complete\n", "draft")},
         {"specs/002-idle/spec.md", index_spec("002-idle", "")},
         {"specs/003-wip/spec.md", index_spec("003-wip", "implementation: in-progress\n")},
         {"specs/004-draft/spec.md", index_spec("004-draft", "", "draft")}});
  build();
  CliOutput text = run({"index", "orphans"});
  EXPECT_EQ(text.out,
            "orphaned (claims nothing that resolves, and is not in flight):\n  001-done\n"
            "  002-idle\n\nin flight (claims nothing that resolves yet; draft or pending):\n"
            "  003-wip\n  004-draft\n");
  EXPECT_EQ(text.status, 0);
  CliOutput json = run({"index", "orphans", "--json"});
  // Compared as raw text, so key order, indentation and the final newline are pinned too. This
  // schemaVersion belongs to the report and differs from the 1.2.0 that render prints for the
  // index.
  EXPECT_EQ(json.out,
            "{\n  \"inFlight\": [\n    \"003-wip\",\n    \"004-draft\"\n  ],\n  \"orphaned\": [\n"
            "    \"001-done\",\n    \"002-idle\"\n  ],\n  \"schemaVersion\": \"0.11.0\"\n}\n");

  // Without a registry nothing is known to be finished.
  repo.git({"rm", "-rq", ".derived/spec-registry"});
  // 001-done and 002-idle change groups although the index is untouched: the facts that made them
  // orphaned come from the registry. Its absence is no error, and the empty group prints (none).
  EXPECT_EQ(run({"index", "orphans"}).out,
            "orphaned (claims nothing that resolves, and is not in flight):\n  (none)\n\n"
            "in flight (claims nothing that resolves yet; draft or pending):\n  001-done\n"
            "  002-idle\n  003-wip\n  004-draft\n");
}

TEST_F(IndexReportsE2e, DiagnosticsListTheCommittedRows) {
  write(crate());
  // gone.rs is claimed without `planned: true` and does not exist, which gives the W-001 row. The
  // absent later.rs of 002-b is marked planned and must give none.
  repo.write("specs/003-c/spec.md",
             index_spec("003-c", "establishes:\n  - crates/core/src/gone.rs\n", "draft"));
  build();
  CliOutput text = run({"index", "diagnostics"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(text.out.starts_with("  W-001 [003-c] [crates/core/src/gone.rs] ")) << text.out;
  // One newline means one row, so neither the planned paths of 002-b nor the near-miss headers in
  // near.rs add a diagnostic.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1);
  const auto json = nlohmann::json::parse(run({"index", "diagnostics", "--json"}).out);
  EXPECT_EQ(json["items"][0]["severity"], "warning");
  EXPECT_EQ(json["items"][0]["specId"], "003-c");

  // The shard is overwritten on disk and not committed, and the next run already fails on it: the
  // reader takes the work tree's copy and reports a bad shard instead of leaving its rows out.
  repo.write(".derived/codebase-index/by-spec/003-c.json", "not json");
  CliOutput broken = run({"index", "diagnostics"});
  EXPECT_TRUE(broken.err.find("invalid index shard ") != std::string::npos) << broken.err;
  EXPECT_NE(broken.status, 0);
}

TEST_F(IndexReportsE2e, OwnerAnswersOnlyFromAFreshIndex) {
  write(crate());
  build();
  CliOutput owner = run({"index", "owner", "crates/core/src/lib.rs"});
  // A row holds the spec id, the kind of claim, the claimed path and, in brackets, the relation by
  // which the spec claims it.
  EXPECT_EQ(owner.out,
            "crates/core/src/lib.rs\n  001-a  unit       crates/core/src/lib.rs "
            "(establishes)\n");
  EXPECT_EQ(owner.status, 0);
  // A path that does not exist is answered like any unowned one, with a line saying so.
  EXPECT_EQ(run({"index", "owner", "not/there.rs"}).out,
            "not/there.rs\n  (no spec owns this path)\n");

  // A broken registry is never reached: the stale index is refused first.
  repo.write("crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.2.0\"\n");
  repo.write(".derived/spec-registry/by-spec/001-a.json", "not json");
  CliOutput stale = run({"index", "owner", "crates/core/src/lib.rs"});
  EXPECT_EQ(stale.out, "");
  // The three shards are those of the package core and of the specs 001-a and 002-b. The version
  // bump in Cargo.toml alters only the package's, hence 1 stale of 3. The unreadable registry
  // shard would give a different error if it were read first.
  EXPECT_TRUE(
      stale.err.starts_with("brackwell: index is stale: expected content-hash 3 shard(s) "
                            "matching the corpus, got 1 stale shard(s):"))
      << stale.err;
  EXPECT_EQ(stale.status, 1);
  const auto verdict =
      nlohmann::json::parse(run({"index", "owner", "--json", "crates/core/src/lib.rs"}).out);
  EXPECT_EQ(verdict["verb"], "index.owner");
  // The JSON form carries the cause as a kind, so a caller need not parse the message.
  EXPECT_EQ(verdict["error"]["kind"], "stale");
}

TEST_F(IndexReportsE2e, CoverageOverTheGitListOrASuppliedOne) {
  write(crate());
  // guides/a.md lies directly in guides and still matches, so `**` also stands for no directory at
  // all.
  write({{"brackwell.toml", "[coverage]\ngoverned_scope = [\"guides/**/*.md\"]\n"},
         {".gitignore", "guides/ignored.md\n"},
         {"guides/a.md", "a\n"},
         {"guides/gone.md", "gone\n"},
         {"guides/ignored.md", "ignored\n"}});
  build();
  // `git rm` takes gone.md out of both git's list and the disk, and b.md is written but not added.
  // The expected scope is then a.md and b.md: untracked files count, ignored and removed ones do
  // not.
  repo.git({"rm", "-q", "guides/gone.md"});
  repo.write("guides/b.md", "untracked\n");
  const std::string near_misses =
      "  near-miss comment headers (claimed nothing): 2\n"
      "    crates/core/src/near.rs:2 unknown-spec\n"
      "    crates/core/src/near.rs:20 outside-window (names 001-a)\n"
      "  crates/core (no floor): 1/2 claimed, 0 floor-only, 1 unclaimed\n";
  const std::string planned =
      "  planned (declared, not yet written): 1\n    002-b: file:crates/core/src/later.rs\n";

  CliOutput tracked = run({"index", "coverage"});
  // The total of 4 is lib.rs and near.rs from the package plus the two guides. Only lib.rs is
  // claimed, so 1/4 is 25.0% and 3 files are unclaimed, while the crates/core line stays at 1/2.
  EXPECT_EQ(tracked.out,
            "coverage: 1/4 source files specifically claimed (25.0%); 0 floor-only, 3 unclaimed\n"
            "  declared scope (tracked): 2 file(s) outside the package totals, 0 claimed, 2 "
            "unclaimed\n" +
                planned + near_misses +
                "\nunclaimed (no owning spec):\n  crates/core/src/near.rs\n  guides/a.md\n"
                "  guides/b.md\n");
  EXPECT_EQ(tracked.err, "");
  EXPECT_EQ(tracked.status, 0);
  // The same state that exits with 0 above fails under the flag, because three files have no
  // owner.
  EXPECT_EQ(run({"index", "coverage", "--fail-on-untraced"}).status, 1);

  // Four lines must come down to two paths: a leading `./`, surrounding blanks and the carriage
  // return are dropped, a backslash becomes a slash, the empty line is skipped and the repeated
  // path counts once.
  repo.write("list.txt", "./guides/a.md\n  guides\\ignored.md \r\n\n./guides/a.md\n");
  CliOutput supplied =
      run({"index", "coverage", "--json", "--paths-from", (repo.path() / "list.txt").string()});
  ASSERT_EQ(supplied.status, 0) << supplied.err;
  const auto json = nlohmann::json::parse(supplied.out);
  EXPECT_EQ(json["enumeration"], "supplied");
  // ignored.md is in scope now although git ignores it, and the untracked b.md is not: a supplied
  // list replaces git's instead of adding to it.
  EXPECT_EQ(json["declaredScopeFiles"].dump(), R"(["guides/a.md","guides/ignored.md"])");
  EXPECT_EQ(json["nearMissHeaders"].size(), 2u);
  EXPECT_EQ(json["schemaVersion"], "0.11.0");

  CliOutput missing = run({"index", "coverage", "--paths-from", "/nonexistent/list"});
  EXPECT_EQ(missing.err,
            "brackwell: io error: read --paths-from /nonexistent/list: No such file or "
            "directory\n");
  EXPECT_EQ(missing.status, 4);
}

TEST_F(IndexReportsE2e, CoverageWithoutAGovernedScopeAsksNoList) {
  write(crate());
  // The header names the spec that already establishes this file. Claimed both ways, it still
  // counts once, giving 1/2.
  repo.write("crates/core/src/lib.rs", "// Spec: 001-a\npub mod near;\n");
  build();
  // With the repository gone, a status of 0 further down shows that the report did not depend on
  // git's file list.
  fs::remove_all(repo.path() / ".git");
  // A list given is read even so: a bad one is never passed over.
  EXPECT_EQ(run({"index", "coverage", "--paths-from", "/nonexistent/list"}).status, 4);
  CliOutput out = run({"index", "coverage"});
  // The planned line follows the totals directly, so the declared-scope line is absent without a
  // governed scope.
  EXPECT_TRUE(out.out.starts_with(
      "coverage: 1/2 source files specifically claimed (50.0%); 0 floor-only, 1 unclaimed\n"
      "  planned (declared, not yet written): 1\n"))
      << out.out << out.err;
  EXPECT_EQ(out.status, 0);
  const auto json = nlohmann::json::parse(run({"index", "coverage", "--json"}).out);
  // Both keys are left out, not written empty, when no scope is configured.
  EXPECT_FALSE(json.contains("declaredScopeFiles"));
  EXPECT_FALSE(json.contains("enumeration"));

  // Planned units come from the registry; without one there are none.
  fs::remove_all(repo.path() / ".derived/spec-registry");
  CliOutput unplanned = run({"index", "coverage"});
  EXPECT_EQ(unplanned.out.find("planned"), std::string::npos) << unplanned.out;
  EXPECT_EQ(unplanned.status, 0);

  // A governed scope needs git's list once there is no repository.
  repo.write("brackwell.toml", "[coverage]\ngoverned_scope = [\"guides/*.md\"]\n");
  CliOutput no_git = run({"index", "coverage"});
  // Only the two ends of the message are compared; git's exit code between them is left open.
  EXPECT_TRUE(
      no_git.err.starts_with("brackwell: io error: [coverage] governed_scope needs the "
                             "tracked-file list, and `git ls-files` exited Some("))
      << no_git.err;
  EXPECT_TRUE(no_git.err.ends_with("; run inside a git repository, or pass `--paths-from FILE`\n"));
  EXPECT_EQ(no_git.status, 4);
}

TEST_F(IndexReportsE2e, PackagesOfOneNameEachKeepTheirShard) {
  // The desktop layout: an npm package and its native crate named alike,
  // and a package whose name differs from theirs only in case.
  write({{"Cargo.toml", "[workspace]\nmembers = [\"apps/web/native\"]\n"},
         {"package.json", R"({"workspaces": ["apps/*", "libs/*"]})"},
         {"apps/web/package.json", R"({"name": "web"})"},
         {"apps/web/src/main.ts", "export function start() {}\n"},
         {"apps/web/native/Cargo.toml", "[package]\nname = \"web\"\nversion = \"0.1.0\"\n"},
         {"apps/web/native/src/lib.rs", "pub fn run() {}\n"},
         {"libs/upper/package.json", R"({"name": "Web"})"},
         {"libs/upper/src/index.ts", "export function up() {}\n"},
         {"specs/001-a/spec.md", index_spec("001-a",
                                            "establishes:\n  - apps/web/src/main.ts\n"
                                            "  - apps/web/native/src/lib.rs\n")}});
  build();
  const fs::path packages = repo.path() / ".derived/codebase-index/by-package";
  std::vector<std::string> shards;
  for (const auto& entry : fs::directory_iterator(packages))
    shards.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order. Sorted by bytes, the upper-case W comes first, and '-'
  // comes before '.', which puts web-2.json ahead of web.json.
  std::sort(shards.begin(), shards.end());
  // Names that differ only in case share one numbering: Web becomes Web-3.json, not Web.json, so
  // the three shards stay apart even on a file system that ignores case.
  EXPECT_EQ(shards, (std::vector<std::string>{"Web-3.json", "web-2.json", "web.json"}));
  EXPECT_EQ(run({"index"}).err, "");
  // A second index run has to hand out the same suffixes and write the same bytes, or the
  // committed tree would show changes here.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_EQ(run({"index", "check"}).status, 0);

  const std::string render = run({"index", "render"}).out;
  for (const char* row :
       {"| web | apps/web | npm-package |", "| web | apps/web/native | rust-lib |",
        "| Web | libs/upper | npm-package |"})
    EXPECT_NE(render.find(row), std::string::npos) << row << "\n" << render;
  // The two files sit in different packages called web, and each must still find its owning spec.
  for (const char* file : {"apps/web/src/main.ts", "apps/web/native/src/lib.rs"})
    EXPECT_EQ(run({"index", "owner", file}).out,
              fmt::format("{}\n  001-a  unit       {} (establishes)\n", file, file));
  // The native crate is nested inside apps/web, yet each package reports 1/1: lib.rs counts for
  // the inner one only, and packages of one name are not merged into 2/2.
  const std::string coverage = run({"index", "coverage"}).out;
  for (const char* row :
       {"  apps/web (no floor): 1/1 claimed", "  apps/web/native (no floor): 1/1 claimed"})
    EXPECT_NE(coverage.find(row), std::string::npos) << row << "\n" << coverage;

  // An index committed before every package had its own shard lacks one.
  fs::remove(packages / "web-2.json");
  // web.json still exists, but check asks for each expected shard by file name and treats a
  // missing one as stale.
  CliOutput stale = run({"index", "check"});
  EXPECT_NE(stale.err.find("missing by-package/web-2.json"), std::string::npos) << stale.err;
  EXPECT_EQ(stale.status, 1);
}

TEST_F(IndexReportsE2e, FailOnUntracedWithNothingToAssert) {
  repo.write("specs/.keep", "");
  build();
  // No package means no unclaimed file, and the flag still fails: a check that looked at nothing
  // must not pass. The short notice goes to stdout, the explanation to stderr.
  CliOutput out = run({"index", "coverage", "--fail-on-untraced"});
  EXPECT_EQ(out.out, "coverage: no source files under any discovered package\n");
  EXPECT_EQ(out.err,
            "coverage: no package was discovered, so there is no tree to assert about. Check "
            "[layout] standalone_rust_workspaces / standalone_npm_packages, and that the "
            "workspace manifest is where layout.cargo_workspace says.\n--fail-on-untraced "
            "asserts that every source file has a specific owning spec, and there are none to "
            "assert about. Nothing was verified.\n");
  EXPECT_EQ(out.status, 1);
}

}  // namespace
}  // namespace brackwell::testing

namespace brackwell::testing {
namespace {

TEST(IndexReportsDemo, RenderOrphansOwnerAndCoverage) {
  // Nothing is built here, so the index committed with the demo must match the demo's sources. A
  // change under examples/demo needs a new index there and, often, new expected text below.
  const fs::path demo = source_dir() / "examples/demo";
  auto run = [&demo](std::vector<std::string> args) {
    args.insert(args.begin(), {"--repo", demo.string()});
    return run_brackwell(args);
  };
  CliOutput render = run({"index", "render"});
  // The root package has an empty path, which leaves its path cell blank; a dash marks a missing
  // version or spec.
  EXPECT_EQ(mask_hash(render.out),
            "# brackwell codebase index\n\n- schemaVersion: 1.2.0\n- contentHash: HASH\n"
            "\n## Packages\n\n| name | path | kind | version | spec |\n|---|---|---|---|---|\n"
            "| @demo/ledger-view | packages/ledger-view | npm-package | 0.1.0 | - |\n"
            "| ledger | crates/ledger | rust-lib | 0.1.0 | - |\n"
            "| ledger-demo |  | npm-workspace | - | - |\n"
            "\n## Traceability\n\n| spec | status | paths | units |\n|---|---|---|---|\n"
            "| 001-ledger-entries | approved | 2 | 2 |\n"
            "| 002-balance-report | approved | 1 | 2 |\n"
            "| 003-balance-view | draft | 2 | 2 |\n"
            "| 004-rounding | draft | 2 | 2 |\n"
            "\n### Untraced code\n\n- \n");
  EXPECT_EQ(render.status, 0);

  // With no orphan and nothing in flight the output is empty, without headings or (none) lines.
  CliOutput orphans = run({"index", "orphans"});
  EXPECT_EQ(orphans.out, "");
  EXPECT_EQ(orphans.status, 0);

  // Two specs may own one file, each with its own relation. Ids are padded to the longest, so
  // 004-rounding gets four extra spaces to line up with 003-balance-view.
  EXPECT_EQ(run({"index", "owner", "packages/ledger-view/src/view.ts"}).out,
            "packages/ledger-view/src/view.ts\n"
            "  003-balance-view  unit       packages/ledger-view/src/view.ts (establishes)\n"
            "  004-rounding      unit       packages/ledger-view/src/view.ts (extends)\n");

  CliOutput coverage = run({"index", "coverage"});
  EXPECT_TRUE(coverage.out.starts_with(
      "coverage: 5/6 source files specifically claimed (83.3%); 0 floor-only, 1 unclaimed\n"))
      << coverage.out;
  EXPECT_EQ(coverage.status, 0);
}

}  // namespace
}  // namespace brackwell::testing
