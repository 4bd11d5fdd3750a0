// What the compaction reads and rewrites: never a repository of its own
// inside this one (an embedded repository, one whose `.git` is a file, a
// registered submodule), which it also refuses to carry or delete with a
// spec directory; and a path that names a file of the repository keeps
// naming it, or refuses the plan when it would name nothing.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Builds the text of a spec.md. The base specs differ only in id and heading, and callers pass the
// directory's name as `id`. `body` starts right after the closing `---` line, so it brings its own
// heading and final newline.
std::string selection_spec(const std::string& id, const std::string& body) {
  return "---\nid: " + id + "\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n---\n" +
         body;
}

// Every file below the root but the top-level `.git`, nested repositories'
// git directories included.
Files tree_files(const TempDir& repo) {
  Files files;
  // The iterator does not descend through directory links by default, so cases that link to /etc
  // or to a parent directory neither walk out of the repository nor loop.
  for (const auto& entry : fs::recursive_directory_iterator(repo.path())) {
    std::string relative = fs::relative(entry.path(), repo.path()).string();
    // The slash in ".git/" matters: `.gitmodules` is kept, and so is `vendor/emb/.git/HEAD`,
    // because only paths that begin at the root's own git directory are skipped. The regular-file
    // test follows links, so a link to a directory such as /etc is not recorded.
    if (relative == ".git" || relative.starts_with(".git/") || !entry.is_regular_file()) continue;
    files[relative] = repo.read(relative);
  }
  return files;
}

// The prefix is compared as plain text, not by path component: "vendor/emb/" needs its slash to
// keep a sibling like `vendor/emb2` out, while ".gitmodules" selects that one file. Keys stay
// relative to the root, so results from two trees compare directly.
Files below(const Files& files, const std::string& prefix) {
  Files out;
  for (const auto& [path, bytes] : files)
    if (path.starts_with(prefix)) out.emplace(path, bytes);
  return out;
}

// Shell helpers for the cases' setups, run in the repository; $OUT is a
// directory outside it. `nest DIR TEXT` makes DIR a repository of its own
// with one commit of notes.md holding TEXT, a commit message and a branch
// that cite a spec.
constexpr const char* kPrelude =
    "set -e\n"
    "g() { git -c user.name=t -c user.email=t@example.com -c advice.addEmbeddedRepo=false "
    "-c protocol.file.allow=always \"$@\"; }\n"
    "nest() { mkdir -p \"$1\"; g init -q -b main \"$1\"; printf '%s' \"$2\" > \"$1/notes.md\";"
    " g -C \"$1\" add -A; g -C \"$1\" commit -qm 'cites 002-b and spec 002';"
    " g -C \"$1\" branch 002-b; }\n";

// The default plan. Citations of 002-b pass to 003-c, which itself becomes 001-c unless the plan
// says `renumber: none`, so both old numbers end up as 001.
constexpr const char* kRemove = "remove:\n  - spec: 002-b\n    answered_by: 003-c\n";

// The table fills this with designated initializers, which must follow declaration order, so
// moving a field means reordering the cases too. A case that leaves out `plan` and `status` runs
// the default removal and expects it to succeed.
struct SelectionCase {
  std::string name;
  Files files;        // over the base corpus, committed
  std::string setup;  // shell, after that commit; its changes are committed too
  std::string plan = kRemove;
  // Also selects which checks run: with a nonzero value the whole tree must be unchanged, and
  // `written_has`, `unchanged` and `compile_status` are not looked at.
  int status = 0;
  std::vector<std::string> err_has;
  Files written_has;                   // after the run: the file holds the text
  std::vector<std::string> unchanged;  // every file below these prefixes keeps its bytes
  int compile_status = 0;              // of `compile` after a run that applied
};

std::vector<SelectionCase> selection_cases() {
  // The cases using this store it as `docs/002-balance-report.md`, a file that is no spec but
  // whose name starts with a removed spec's number. The path must survive while "spec 002" in the
  // same citing file becomes "spec 001".
  const std::string report = "# Balance\n";
  // Two cases differ only in whether the cited path existed before. `specs/002-b/gone.md` named
  // nothing, so it becomes `specs/001-c/gone.md` as ordinary text. `specs/002-b/notes.md` was a
  // real file, and its rewritten form `specs/001-c/notes.md` would name nothing because 003-c
  // holds only spec.md, so the plan is refused.
  return {
      {.name = "an embedded repository's work tree, git directory and branches stay",
       .setup = "nest vendor/emb 'See 002-b and spec 002.\n'",
       .written_has = {{"docs/guide.md", "Spec 001's role moves to spec 001."}},
       .unchanged = {"vendor/emb/"}},
      {.name = "a repository whose .git is a file stays",
       .setup = "mkdir -p vendor/sep; g init -q -b main --separate-git-dir=\"$PWD/.git/sep\" "
                "vendor/sep; printf 'spec 002\\n' > vendor/sep/notes.md;"
                " g -C vendor/sep add -A; g -C vendor/sep commit -qm 'spec 002'",
       .written_has = {{"docs/guide.md", "spec 001."}},
       .unchanged = {"vendor/sep/"}},
      {.name = "a registered submodule's work tree stays",
       .setup = "nest \"$OUT/lib\" 'Uses 003-c.\n'; g submodule add -q \"$OUT/lib\" libs/lib",
       .written_has = {{"docs/guide.md", "spec 001."}},
       .unchanged = {"libs/lib/", ".gitmodules"}},
      // Compaction's link check stops where its reading does; `compile`,
      // whose walk is unchanged, still refuses the link.
      {.name = "a link out inside an embedded repository is not compaction's to judge",
       .setup = "nest vendor/emb 'spec 002\n'; ln -s /etc vendor/emb/out;"
                " g -C vendor/emb add -A; g -C vendor/emb commit -qm link",
       .written_has = {{"docs/guide.md", "spec 001."}},
       .unchanged = {"vendor/emb/"},
       .compile_status = 2},
      {.name = "a link out inside a repository whose .git is a file is not judged",
       .setup = "mkdir -p vendor/sep; g init -q -b main --separate-git-dir=\"$PWD/.git/sep\" "
                "vendor/sep; ln -s ../../.. vendor/sep/up; printf 'x\n' > vendor/sep/notes.md;"
                " g -C vendor/sep add -A; g -C vendor/sep commit -qm link",
       .written_has = {{"docs/guide.md", "spec 001."}},
       .unchanged = {"vendor/sep/"},
       .compile_status = 2},
      {.name = "a link out inside a registered submodule's work tree is not judged",
       .setup = "nest \"$OUT/lib\" 'x\n'; ln -s /etc \"$OUT/lib/out\"; g -C \"$OUT/lib\" add -A;"
                " g -C \"$OUT/lib\" commit -qm link; g submodule add -q \"$OUT/lib\" libs/lib",
       .written_has = {{"docs/guide.md", "spec 001."}},
       .unchanged = {"libs/lib/", ".gitmodules"},
       .compile_status = 2},
      {.name = "a link out in a directory that only looks like a repository still refuses",
       .setup = "mkdir -p vendor/git-like/.gitx; ln -s /etc vendor/git-like/out",
       .status = 2,
       .err_has = {"'vendor/git-like/out' is a link to /etc, outside it"}},
      {.name = "a link out beside an embedded repository still refuses",
       .setup = "nest vendor/emb 'x\n'; ln -s /etc vendor/out",
       .status = 2,
       .err_has = {"'vendor/out' is a link to /etc, outside it"}},
      {.name = "a repository inside a renumbered spec directory refuses the plan",
       .setup = "nest specs/003-c/tool 'x\n'",
       .status = 2,
       .err_has = {"compact: `specs/003-c/tool` is a repository of its own inside "
                   "`specs/003-c`, which the plan renumbers to `001-c`"}},
      {.name = "a repository inside a removed spec directory refuses the plan",
       .setup = "nest specs/002-b/deep/tool 'x\n'",
       .status = 2,
       .err_has = {"compact: `specs/002-b/deep/tool` is a repository of its own inside "
                   "`specs/002-b`, which the plan removes"}},
      {.name = "a repository inside a spec directory that stays is left alone",
       .setup = "nest specs/001-a/tool 'See 002-b.\n'",
       .plan = std::string(kRemove) + "renumber: none\n",
       .written_has = {{"docs/guide.md", "spec 003."}},
       .unchanged = {"specs/001-a/tool/"}},
      {.name = "a path from the file's own directory to a file that stays is kept",
       .files = {{"docs/002-balance-report.md", report},
                 {"crates/calc/src/lib.rs",
                  "pub const R: &str = include_str!(\"../../../docs/002-balance-report.md\");\n"
                  "// spec 002 is folded into 003-c\n"}},
       .written_has = {{"crates/calc/src/lib.rs",
                        "include_str!(\"../../../docs/002-balance-report.md\");\n"
                        "// spec 001 is folded into 001-c\n"}}},
      {.name = "a path from the root, and a markdown link, to a file that stays are kept",
       .files = {{"docs/002-balance-report.md", report},
                 {"tools/report.py", "open(\"docs/002-balance-report.md\")  # spec 002\n"},
                 {"docs/index.md", "[report](002-balance-report.md), spec 002.\n"}},
       .written_has = {{"tools/report.py", "open(\"docs/002-balance-report.md\")  # spec 001\n"},
                       {"docs/index.md", "[report](002-balance-report.md), spec 001.\n"}}},
      {.name = "a path to a spec that moves follows it; one to nothing is rewritten as text",
       .files = {{"docs/index.md", "Read `specs/003-c/spec.md`, not specs/002-b/gone.md.\n"}},
       .written_has = {{"docs/index.md",
                        "Read `specs/001-c/spec.md`, not specs/001-c/gone.md.\n"}}},
      {.name = "a path into a removed spec directory that would dangle refuses the plan",
       .files = {{"specs/002-b/notes.md", "n\n"},
                 {"docs/index.md", "Intro.\nSee `specs/002-b/notes.md` for the history.\n"}},
       .status = 2,
       .err_has = {"compact: after the rewrite the path `specs/002-b/notes.md` in `docs/index.md` "
                   "(line 2) would read `specs/001-c/notes.md`, which names "
                   "`specs/001-c/notes.md`, and that would not exist (`specs/002-b/notes.md` is "
                   "removed with the directory `specs/002-b`), through the plan's removal of "
                   "`002-b` (answered by `003-c`)"}},
  };
}

// Each case gets a fresh repository and goes through the same order: base corpus, the case's
// files, a commit, the setup and its commit, a snapshot, the compaction, then the checks against
// that snapshot.
TEST(CompactSelection, EachCase) {
  for (const SelectionCase& c : selection_cases()) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    TempDir out;  // outside the repository: plans and submodule sources
    repo.write("specs/001-a/spec.md", selection_spec("001-a", "# 001: A\n"));
    repo.write("specs/002-b/spec.md", selection_spec("002-b", "# 002: B\n"));
    repo.write("specs/003-c/spec.md", selection_spec("003-c", "# 003: C\n"));
    // Cites both the removed and the renumbered spec. Under the default plan 002 resolves to 003-c
    // and 003-c becomes 001-c, giving "Spec 001's role moves to spec 001."
    repo.write("docs/guide.md", "Spec 002's role moves to spec 003.\n");
    // Written after the base files, so a case that reuses one of their paths replaces that file's
    // text.
    for (const auto& [path, text] : c.files) repo.write(path, text);
    repo.commit_all("corpus");
    if (!c.setup.empty()) {
      // The prelude and the setup are joined into one script because `g` and `nest` exist only in
      // the shell that defines them. Its `set -e` turns a failed setup command into a nonzero
      // status.
      CliOutput set = run_command({"sh", "-c", std::string(kPrelude) + c.setup},
                                  CliOptions{.cwd = repo.path(), .env = {{"OUT", out.path()}}});
      // A failed ASSERT leaves the whole test, so the cases after this one do not run. The EXPECTs
      // below let the loop go on.
      ASSERT_EQ(set.status, 0) << set.out << set.err;
      // For a nested repository with a commit, git records a link to that commit rather than its
      // files. The advice setting silences the hint git prints when it does so.
      repo.git({"-c", "advice.addEmbeddedRepo=false", "add", "-A"});
      repo.git({"commit", "-qm", "nested"});
    }
    out.write("p.yaml", c.plan);
    // Taken after the setup's commit and right before the run, so a difference found later comes
    // from the compaction. The plan file lies in `out` and does not show up here.
    const Files before = tree_files(repo);
    CliOutput run = run_in_repo(repo, {"compact", "--plan-file", (out.path() / "p.yaml").string()});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& text : c.err_has)
      EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    const Files after = tree_files(repo);
    if (c.status != 0) {
      // Comparing the full maps also catches files added or deleted by a refused run, not just
      // changed bytes.
      EXPECT_EQ(after, before);
      continue;
    }
    for (const auto& [path, text] : c.written_has) {
      // Has to come before `after.at(path)`, which throws when the path is missing.
      ASSERT_TRUE(after.contains(path)) << path;
      EXPECT_NE(after.at(path).find(text), std::string::npos) << path << "\n" << after.at(path);
    }
    for (const std::string& prefix : c.unchanged) {
      // Guards the comparison that follows: a mistyped prefix, or a setup that made nothing, would
      // give two empty maps, and those are equal.
      EXPECT_FALSE(below(before, prefix).empty()) << prefix;
      // For `vendor/emb/` this covers the nested `.git` too, so a rewritten branch or commit would
      // show. With a separate git directory in `.git/sep`, only the work tree and the `.git` file
      // are compared, since `tree_files` skips the root's git directory.
      EXPECT_EQ(below(after, prefix), below(before, prefix)) << prefix;
    }
    // Runs on the rewritten tree, so a rewrite that `compile` rejects fails the case even when the
    // expected texts are there. The cases that keep a link out of the repository expect 2 here.
    CliOutput compiled = run_in_repo(repo, {"compile"});
    EXPECT_EQ(compiled.status, c.compile_status) << compiled.out << compiled.err;
  }
}

}  // namespace
}  // namespace brackwell::testing
