/*
 * Runs the brackwell binary's `couple` command against throwaway git repositories and checks its
 * text, its JSON and its exit status. A test commits a crate with its specs, registry and index on
 * main, then puts changes on other branches, and the gate compares a branch with its merge base.
 * Commits pile up on a branch, so a later verdict covers the earlier edits too unless the test
 * starts a new branch. The statuses told apart here are 0 for a pass, 1 for drift, 2 for a refused
 * base, 3 for a usage error and 4 when the gate could not judge.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// The count is part of the text, so this prefix only fits a failing run with exactly one
// violation.
constexpr std::string_view kDriftHeader =
    "brackwell couple: 1 drift violation(s): a changed path lacks an authoring edit to an "
    "owning spec.\n\n";

// A crate whose manifest and library 001-core owns; 002-draft, a spec in
// flight, owns src/extra.rs.
Files couple_crate() {
  // No spec claims notes.txt or README.md, so tests can change them without causing drift. The
  // serde version is the loose "1.0" so that a later test can pin it.
  return {
      {"Cargo.toml",
       "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n\n[dependencies]\n"
       "serde = { version = \"1.0\", features = [\"derive\"] }\n"},
      {"src/lib.rs", "pub fn f() {}\n"},
      {"src/extra.rs", "pub fn g() {}\n"},
      {"notes.txt", "n\n"},
      {"README.md", "# demo\n"},
      {"specs/001-core/spec.md",
       index_spec("001-core",
                  "implementation: complete\nestablishes:\n  - src/lib.rs\n  - Cargo.toml\n")},
      {"specs/002-draft/spec.md",
       index_spec("002-draft", "establishes: [src/extra.rs]\n", "draft")},
  };
}

// 001-parse owns one function of src/lib.rs, lines 5 to 7; 002-whole owns
// src/whole.rs as a file.
Files symbol_crate() {
  return {
      {"Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
      {"src/lib.rs",
       "// The parser.\n\npub struct Token;\n\npub fn parse() -> Token {\n    Token\n}\n\n"
       "pub fn other() {}\n"},
      {"src/whole.rs", "// Whole.\npub fn w() {}\n"},
      {"specs/001-parse/spec.md",
       index_spec("001-parse",
                  "implementation: complete\nestablishes:\n  - {kind: symbol, id: core::parse}\n")},
      {"specs/002-whole/spec.md",
       index_spec("002-whole", "implementation: complete\nestablishes: [src/whole.rs]\n")},
  };
}

// How many directories appear directly in dir while run runs.
template <class Run>
int directories_made_by(Run&& run, const std::filesystem::path& dir) {
  // Non-blocking, so that the read loop below ends with an error once the queue is empty instead
  // of waiting for an event that will not come.
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, dir.c_str(), IN_CREATE) < 0) {
    ADD_FAILURE() << "inotify";
    // No expected count is negative, so the caller's comparison fails as well.
    return -1;
  }
  // The watch is already in place, so what run creates is queued and can be counted afterwards.
  // Counting events rather than listing dir also catches a directory that run removes again before
  // it returns.
  run();
  int made = 0;
  // Aligned because the bytes are read in place as inotify_event records.
  alignas(inotify_event) char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    // One read can return several records of different sizes. Each is a fixed header followed by
    // len bytes of name, so the step must add both.
    for (char* p = buffer; p < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      // IN_CREATE is reported for plain files too; the IN_ISDIR bit keeps them out of the count.
      // The watch is not recursive, so deeper directories are not seen.
      if (event->mask & IN_ISDIR) ++made;
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return made;
}

// Shared steps for the tests below. commit_base comes first, since couple always compares with
// main; commit then adds to whichever branch is checked out.
class CoupleE2e : public RepoTest {
 protected:
  // The committed fixture on main, with its registry and index, and a
  // branch `work` from it.
  void commit_base(Files extra = {}, const Files& crate = couple_crate()) {
    write(crate);
    write(extra);
    // Derived files are built before the commit so that the base carries them.
    reindex();
    repo.commit_all("base");
    // Later commits land on work, which leaves main where it is as the merge base.
    repo.git({"checkout", "-q", "-b", "work"});
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so a caller goes on to
  // commit whatever is in the tree.
  void reindex() {
    ASSERT_EQ(run({"compile"}).status, 0);
    ASSERT_EQ(run({"index"}).status, 0);
  }
  // With no files it still rebuilds the derived files and commits what the working tree holds,
  // which is how a test records deletions it made by hand.
  void commit(const Files& files, const std::string& message = "change") {
    write(files);
    reindex();
    repo.commit_all(message);
  }
  // The base is fixed to main; a test that needs another base runs the command itself. Values in
  // env, such as a pull-request text, apply to this one run.
  CliOutput couple(std::vector<std::string> args = {},
                   std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
    std::vector<std::string> full = {"--repo", repo.path().string(), "couple", "--base", "main"};
    full.insert(full.end(), args.begin(), args.end());
    return run_brackwell(full, {.env = std::move(env)});
  }
};

TEST_F(CoupleE2e, DriftWaiversBypassAndAuthoringEdits) {
  commit_base();
  // README.md is passed over by the gate rather than judged and cleared, hence 0 paths checked
  // although one file changed.
  commit({{"README.md", "# demo, reworded\n"}});
  CliOutput bypass = couple();
  EXPECT_EQ(bypass.out, "brackwell couple: OK: 0 path(s) checked, no drift.\n");
  EXPECT_EQ(bypass.status, 0);

  // The range from main now holds README.md and src/lib.rs, but only the second counts, so
  // checkedPaths below is 1.
  commit({{"src/lib.rs", "pub fn f() {}\npub fn h() {}\n"}});
  CliOutput drift = couple();
  EXPECT_EQ(drift.out, "");
  EXPECT_TRUE(drift.err.starts_with(std::string(kDriftHeader) +
                                    "  C-001 'src/lib.rs' changed without an authoring edit to "
                                    "any owning spec (001-core)\n\nResolve, in the order"))
      << drift.err;
  EXPECT_TRUE(drift.err.find("  3. Add a 'Spec-Drift-Waiver: <reason>' line") != std::string::npos);
  EXPECT_EQ(drift.status, 1);

  CliOutput json = couple({"--json"});
  const auto verdict = nlohmann::json::parse(json.out);
  // The document repeats the process's exit status, and the two must agree.
  EXPECT_EQ(verdict["exitCode"], json.status);
  EXPECT_EQ(verdict["outcome"], "finding");
  EXPECT_EQ(verdict["report"]["violations"][0]["owners"], nlohmann::json::array({"001-core"}));
  EXPECT_EQ(verdict["report"]["checkedPaths"], 1);
  EXPECT_EQ(json.status, 1);

  // A reader that went away does not turn the failing gate into a pass.
  std::string err;
  EXPECT_EQ(run_into_closed_pipe(
                {"--repo", repo.path().string(), "couple", "--base", "main", "--json"}, err),
            1);

  // A waiver with no path scope clears the violation, and the report moves from standard error to
  // standard output with status 0.
  CliOutput waived = couple({}, {{"BRACKWELL_PR_BODY", "Fixes.\n\nSpec-Drift-Waiver: hotfix\n"}});
  EXPECT_EQ(waived.out,
            "brackwell couple: 1 violation(s) waived, reason: hotfix\n"
            "  'src/lib.rs' changed without an authoring edit to any owning spec (001-core) "
            "(waived)\n");
  EXPECT_EQ(waived.status, 0);
  // The file given by --pr-body wins over the environment variable, as the reported reason shows.
  // Its scope, docs/, does not cover src/lib.rs, so it clears nothing and the run still fails.
  repo.write("pr.md", "Spec-Drift-Waiver: from the file\nSpec-Drift-Waiver-Paths: docs/\n");
  CliOutput scoped = couple({"--pr-body", (repo.path() / "pr.md").string(), "--json"},
                            {{"BRACKWELL_PR_BODY", "Spec-Drift-Waiver: ignored"}});
  const auto scoped_verdict = nlohmann::json::parse(scoped.out);
  EXPECT_EQ(scoped_verdict["report"]["waivers"][0]["reason"], "from the file");
  EXPECT_EQ(scoped_verdict["report"]["waivers"][0]["clears"], nlohmann::json::array());
  EXPECT_EQ(scoped.status, 1);
  // Removed before the next commit, which would otherwise take it in as part of the change.
  std::filesystem::remove(repo.path() / "pr.md");

  std::string spec = repo.read("specs/001-core/spec.md");
  // A sentence added to the spec's body is enough to count as an authoring edit. The two checked
  // paths are src/lib.rs and the spec itself.
  commit({{"specs/001-core/spec.md", spec + "\nMore text.\n"}});
  CliOutput authored = couple();
  EXPECT_EQ(authored.out, "brackwell couple: OK: 2 path(s) checked, no drift.\n");
  EXPECT_EQ(authored.err, "");
  EXPECT_EQ(authored.status, 0);
}

TEST_F(CoupleE2e, ASymbolsSpecOwnsOnlyTheLinesOfTheSymbol) {
  commit_base({}, symbol_crate());
  // Pins the span first: if the indexer placed parse elsewhere, the edits below would no longer
  // fall outside and inside it as intended.
  const std::string shard = repo.read(".derived/codebase-index/by-spec/001-parse.json");
  ASSERT_NE(shard.find(R"("startLine": 5)"), std::string::npos) << shard;
  ASSERT_NE(shard.find(R"("endLine": 7)"), std::string::npos) << shard;

  std::string around = repo.read("src/lib.rs");
  around.replace(around.find("The parser."), 11, "The parser, reworded.");
  around.replace(around.find("pub fn other() {}"), 17, "pub fn other() -> u8 { 0 }");
  commit({{"src/lib.rs", around}});
  CliOutput outside = couple();
  // The file still counts as checked; it passes because the changed lines belong to no spec.
  EXPECT_EQ(outside.out, "brackwell couple: OK: 1 path(s) checked, no drift.\n");
  EXPECT_EQ(outside.err, "");
  EXPECT_EQ(outside.status, 0);
  // Asked without lines, the path still names the spec of its symbol.
  EXPECT_EQ(run({"index", "owner", "src/lib.rs"}).out,
            "src/lib.rs\n  001-parse  unit       src/lib.rs (establishes)\n");

  std::string inside = around;
  inside.replace(inside.find("    Token\n"), 10, "    Token {}\n");
  commit({{"src/lib.rs", inside}});
  CliOutput drift = couple({"--json"});
  const auto verdict = nlohmann::json::parse(drift.out);
  ASSERT_EQ(verdict["report"]["violations"].size(), 1u) << drift.out;
  EXPECT_EQ(verdict["report"]["violations"][0]["code"], "C-001");
  EXPECT_EQ(verdict["report"]["violations"][0]["path"], "src/lib.rs");
  EXPECT_EQ(verdict["report"]["violations"][0]["owners"], nlohmann::json::array({"001-parse"}));
  EXPECT_EQ(drift.status, 1);

  // Starts again from main so that the drift in src/lib.rs does not show up here.
  repo.git({"checkout", "-q", "-b", "whole", "main"});
  commit({{"src/whole.rs", "// Whole, reworded.\npub fn w() {}\n"}});
  CliOutput whole = couple();
  EXPECT_NE(whole.err.find("C-001 'src/whole.rs' changed without an authoring edit to any "
                           "owning spec (002-whole)"),
            std::string::npos)
      << whole.err;
  EXPECT_EQ(whole.status, 1);
}

TEST_F(CoupleE2e, DependencyOnlyChangesAreAutoWaivedWhenEnabled) {
  // The setting is committed on main because a change is judged under its merge base's
  // configuration.
  commit_base({{"brackwell.toml", "[coupling]\nauto_waive_dependency_only = true\n"}});
  const std::string pinned =
      "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n\n[dependencies]\n"
      "serde = { version = \"1.0.200\", features = [\"derive\"] }\n";
  // Moves serde from "1.0" to "1.0.200" and nothing else, which is the version-pin change the
  // auto-waiver accepts.
  commit({{"Cargo.toml", pinned}});
  CliOutput waived = couple();
  EXPECT_EQ(waived.out,
            "brackwell couple: 1 violation(s) auto-waived, reason: dependency-only diff "
            "(mechanical auto-waiver): version pins only, across 1 manifest file(s) (package.json "
            "/ Cargo.toml dependency tables, workflow `uses:` action refs)\n"
            "  'Cargo.toml' changed without an authoring edit to any owning spec (001-core) "
            "(waived)\n");
  EXPECT_EQ(waived.status, 0);

  // Any declared waiver, even one that clears nothing, turns the auto-waiver off.
  CliOutput declared = couple(
      {}, {{"BRACKWELL_PR_BODY", "Spec-Drift-Waiver: narrow\nSpec-Drift-Waiver-Paths: docs/\n"}});
  EXPECT_EQ(declared.status, 1);

  // An uncommitted edit that adds a dependency is part of what is judged.
  repo.write("Cargo.toml", pinned + "rand = \"0.8\"\n");
  reindex();
  // The new rand entry is more than a pin, so the auto-waiver that covered the committed change no
  // longer applies once the working tree is included.
  CliOutput uncommitted = couple({"--include-uncommitted"});
  EXPECT_TRUE(uncommitted.err.starts_with(std::string(kDriftHeader) + "  C-001 'Cargo.toml'"))
      << uncommitted.err;
  EXPECT_EQ(uncommitted.status, 1);
  // Drops the rand line and the rebuilt derived files, so that the next commit starts from the
  // pinned manifest.
  repo.git({"checkout", "-q", "--", "."});

  // Against main, both the version and the feature list now differ. The feature change alone is
  // enough to lose the auto-waiver.
  commit({{"Cargo.toml",
           "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n\n[dependencies]\n"
           "serde = { version = \"1.0.200\", features = [\"std\"] }\n"}});
  CliOutput features = couple();
  EXPECT_TRUE(features.err.starts_with(std::string(kDriftHeader) + "  C-001 'Cargo.toml'"))
      << features.err;
  EXPECT_EQ(features.status, 1);
}

TEST_F(CoupleE2e, DeletionsAreJudgedWhereTheyLivedInTemporaryDirectories) {
  commit_base();
  TempDir tmp;
  // Sends the program's temporary files to a directory of the test's own, where anything left
  // behind can be seen.
  const std::pair<std::string, std::optional<std::string>> tmpdir = {"TMPDIR", tmp.path().string()};
  // src/extra.rs is owned only at the merge base, by the draft spec that claimed it.
  repo.git({"rm", "-q", "src/extra.rs"});
  // The edit to 001-core covers src/lib.rs, which leaves the deleted file as the only violation.
  commit({{"src/lib.rs", "pub fn f() {}\n// more\n"},
          {"specs/001-core/spec.md", repo.read("specs/001-core/spec.md") + "\nMore.\n"}});
  CliOutput range = couple({"--json"}, {tmpdir});
  auto verdict = nlohmann::json::parse(range.out);
  EXPECT_EQ(verdict["report"]["deletions"],
            nlohmann::json::parse(R"([{"path":"src/extra.rs","snapshot":"merge-base"}])"));
  EXPECT_EQ(verdict["report"]["violations"][0]["message"],
            "'src/extra.rs' changed without an authoring edit to any owning spec (002-draft)");
  EXPECT_EQ(range.status, 1);

  // An edited file is not a deletion, so the count stays at one.
  repo.write("notes.txt", "changed, uncommitted\n");
  CliOutput pending = couple({"--include-uncommitted", "--json"}, {tmpdir});
  EXPECT_EQ(nlohmann::json::parse(pending.out)["report"]["deletions"].size(), 1u);
  // The two deletions are found in different snapshots: notes.txt is still in HEAD's commit and
  // gone only from the working tree, while src/extra.rs is already gone from HEAD and has to be
  // looked up at the merge base.
  std::filesystem::remove(repo.path() / "notes.txt");
  pending = couple({"--include-uncommitted", "--json"}, {tmpdir});
  EXPECT_EQ(nlohmann::json::parse(pending.out)["report"]["deletions"],
            nlohmann::json::parse(R"([{"path":"notes.txt","snapshot":"head-commit"},)"
                                  R"({"path":"src/extra.rs","snapshot":"merge-base"}])"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  // Every run makes one temporary directory, for what it reads of the merge
  // base, and leaves nothing behind.
  repo.git({"checkout", "-q", "--", "."});
  repo.git({"checkout", "-q", "-b", "nothing-deleted", "main"});
  // notes.txt has no owner, so these runs pass and only the directory count is in question.
  commit({{"notes.txt", "edited\n"}});
  repo.write("notes.txt", "edited again\n");
  EXPECT_EQ(
      directories_made_by([&] { EXPECT_EQ(couple({"--include-uncommitted"}, {tmpdir}).status, 0); },
                          tmp.path()),
      1);
  EXPECT_EQ(directories_made_by([&] { EXPECT_EQ(couple({}, {tmpdir}).status, 0); }, tmp.path()), 1);
  repo.git({"checkout", "-q", "--", "."});
  repo.git({"checkout", "-q", "work"});
  // Back on work, where src/extra.rs is deleted: reading the deletion's owner takes no second
  // directory, and the run fails with drift.
  EXPECT_EQ(directories_made_by([&] { EXPECT_EQ(couple({}, {tmpdir}).status, 1); }, tmp.path()), 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  // A merge base whose configuration does not parse refuses the run, which
  // is judged under it, and what was read of it goes with it.
  repo.git({"checkout", "-q", "-b", "broken", "main"});
  // An unclosed table header, which is not valid TOML.
  repo.write("brackwell.toml", "[coupling\n");
  const std::string broken = repo.commit_all("broken configuration");
  // The branch drops the bad file, so its own head has no configuration to fail on; only the merge
  // base, the tip of broken, still has it.
  repo.git({"checkout", "-q", "-b", "repaired"});
  std::filesystem::remove(repo.path() / "brackwell.toml");
  repo.git({"rm", "-q", "notes.txt"});
  commit({});
  // Run directly because couple() would compare with main, whose configuration is not broken.
  CliOutput refused = run_brackwell({"--repo", repo.path().string(), "couple", "--base", "broken"},
                                    {.env = {tmpdir}});
  EXPECT_TRUE(refused.err.starts_with("brackwell: refused: the merge base's (" + broken +
                                      ") configuration could not be read, and the change is "
                                      "judged under it: config error: "))
      << refused.err;
  EXPECT_TRUE(
      refused.err.ends_with(". Repair that commit's brackwell.toml and rebase rather "
                            "than re-running.\n"))
      << refused.err;
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// The demo's ledger::balance::Balance is claimed as a symbol whose span
// starts at `pub struct`; the derive above it changes what the type does.
TEST_F(CoupleE2e, TheAttributesAboveAClaimedSymbolArePartOfIt) {
  // The demo brings its own specs, so commit_base is not used and the copy is committed as it
  // stands.
  std::filesystem::copy(source_dir() / "examples/demo", repo.path(),
                        std::filesystem::copy_options::recursive);
  repo.commit_all("demo");
  repo.git({"checkout", "-q", "-b", "work"});
  const std::string file = "crates/ledger/src/balance.rs";
  std::string text = repo.read(file);
  // Replaces the first match in text, then indexes and commits. It works on the shared text
  // variable, so text must be read again after a switch to a branch with other content. No spec
  // changes, so compile is not needed.
  auto edit = [&](std::string_view from, std::string_view to) {
    ASSERT_NE(text.find(from), std::string::npos) << from;
    text.replace(text.find(from), from.size(), to);
    repo.write(file, text);
    ASSERT_EQ(run({"index"}).status, 0);
    repo.commit_all("edit");
  };
  const std::string derive = "#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]\n";
  // The derive must sit directly above the struct, or the edits below would test some other line.
  ASSERT_NE(text.find(derive + "pub struct Balance {"), std::string::npos);

  // Changes only the derive line, which lies above the claimed span, and must still name both
  // specs that own the type.
  edit("Debug, Default, PartialEq", "Debug, PartialEq");
  CliOutput dropped = couple({"--json"});
  const auto verdict = nlohmann::json::parse(dropped.out);
  ASSERT_EQ(verdict["report"]["violations"].size(), 1u) << dropped.out;
  EXPECT_EQ(verdict["report"]["violations"][0]["path"], file);
  EXPECT_EQ(verdict["report"]["violations"][0]["owners"],
            nlohmann::json::array({"002-balance-report", "004-rounding"}));
  EXPECT_EQ(dropped.status, 1);

  // A doc comment above the derive belongs to the type as well; the line
  // above that comment does not.
  repo.git({"checkout", "-q", "-b", "documented", "main"});
  text = repo.read(file);
  // Commits the doc comment on documented, which then serves as the base, so that the next two
  // branches each differ from it by a single edit.
  edit(derive, "/// A sum in cents.\n" + derive);
  repo.git({"checkout", "-q", "-b", "reworded"});
  edit("/// A sum in cents.", "/// A signed sum in cents.");
  EXPECT_EQ(run({"couple", "--base", "documented"}).status, 1);
  repo.git({"checkout", "-q", "-b", "above", "documented"});
  text = repo.read(file);
  // Rewrites an import above the doc comment without changing its meaning. The file is checked,
  // but the line belongs to no claimed symbol.
  edit("use crate::entry::Entry;", "use crate::entry::{Entry};");
  EXPECT_EQ(run({"couple", "--base", "documented"}).out,
            "brackwell couple: OK: 1 path(s) checked, no drift.\n");
}

// A waiver's Since clause is answered by git; a history git cannot read
// through leaves the change unjudged, however many values are asked.
TEST_F(CoupleE2e, ABrokenHistoryStopsTheGate) {
  commit_base();
  commit({{"src/lib.rs", "pub fn f() {}\npub fn h() {}\n"}});
  // The full id is needed to find the commit's object file later: git keeps a loose object under
  // its first two hex digits, in a file named by the other 38.
  const std::string root = repo.git({"rev-parse", "main"}).substr(0, 40);
  std::vector<std::string> aside;
  repo.git({"checkout", "-q", "-b", "aside", "main"});
  // Nine commits on a side branch that work never merges, so a Since clause naming one of them
  // does not hold for work's head.
  for (int i = 0; i < 9; ++i) {
    repo.write("aside.txt", fmt::format("{}\n", i));
    aside.push_back(repo.commit_all("aside").substr(0, 12));
  }
  repo.git({"checkout", "-q", "work"});
  repo.write("paths.txt", "src/lib.rs\n");
  // Writes count waivers, each with a Since clause naming a different side commit. count must not
  // exceed the nine ids in aside, which are indexed without a check.
  auto body = [&](size_t count, const std::string& extra = "") {
    std::string text;
    for (size_t i = 0; i < count; ++i)
      text += fmt::format("Spec-Drift-Waiver: w{}\nSpec-Drift-Waiver-Since: {}\n", i, aside[i]);
    return text + extra;
  };
  auto judge = [&](const std::string& text) {
    return couple({"--paths-from", (repo.path() / "paths.txt").string()},
                  {{"BRACKWELL_PR_BODY", text}});
  };
  // None of these clauses holds, so no waiver clears the violation and the run reports ordinary
  // drift.
  for (size_t count : {8u, 9u}) EXPECT_EQ(judge(body(count)).status, 1) << count;
  // A name git does not know is still no question: that waiver stands unjudged.
  CliOutput unknown = judge("Spec-Drift-Waiver: w\nSpec-Drift-Waiver-Since: deadbeef\n");
  EXPECT_TRUE(unknown.out.starts_with("brackwell couple: 1 violation(s) waived, reason: w\n"))
      << unknown.out << unknown.err;
  EXPECT_EQ(unknown.status, 0);
  // A head with no commit leaves every clause unasked: that is no answer either.
  CliOutput no_head =
      couple({"--paths-from", (repo.path() / "paths.txt").string(), "--head", "nosuch"},
             {{"BRACKWELL_PR_BODY", body(1)}});
  EXPECT_NE(no_head.err.find("nosuch"), std::string::npos) << no_head.err;
  EXPECT_EQ(no_head.out, "");
  EXPECT_EQ(no_head.status, 4);

  // The listed paths are judged against the merge base's owners too, so a
  // history that cannot be read stops the gate before any clause is asked.
  ASSERT_TRUE(
      std::filesystem::remove(repo.path() / ".git/objects" / root.substr(0, 2) / root.substr(2)));
  // The base commit's object is gone now. Status 4 with empty standard output keeps this apart
  // from the status 1 that bodies of 8 and 9 waivers got while the history was whole.
  for (size_t count : {1u, 8u, 9u}) {
    CliOutput broken = judge(body(count));
    EXPECT_TRUE(broken.err.starts_with("brackwell: io error: ")) << broken.err;
    EXPECT_NE(broken.err.find("That history could not be read, so the gate has not judged"),
              std::string::npos)
        << broken.err;
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.status, 4) << count;
  }
}

// Whoever opens the pull request writes its text: its Since clauses are
// answered as git answers them, its size is bounded, and nothing it holds
// reaches the terminal raw.
TEST_F(CoupleE2e, PullRequestTextIsHostileInput) {
  commit_base();
  const std::string base = repo.git({"rev-parse", "main"}).substr(0, 12);
  repo.git({"checkout", "-q", "-b", "elsewhere", "main"});
  repo.write("elsewhere.txt", "e\n");
  // A real commit that is not in work's history, so git can answer the question and the answer is
  // no.
  const std::string elsewhere = repo.commit_all("elsewhere");
  repo.git({"checkout", "-q", "work"});
  commit({{"src/lib.rs", "pub fn f() {}\npub fn h() {}\n"}});

  const std::string body = fmt::format(
      "Spec-Drift-Waiver: on main\nSpec-Drift-Waiver-Since: {}\n"
      "Spec-Drift-Waiver: from a branch never merged\nSpec-Drift-Waiver-Since: {}\n"
      "Spec-Drift-Waiver: unknown\nSpec-Drift-Waiver-Since: deadbeefdeadbeef\n",
      base, elsewhere);
  const auto waivers = nlohmann::json::parse(
      couple({"--json"}, {{"BRACKWELL_PR_BODY", body}}).out)["report"]["waivers"];
  ASSERT_EQ(waivers.size(), 3u);
  // The three outcomes in order: main's commit is an ancestor of work, so the first waiver clears
  // src/lib.rs; the commit on elsewhere is not; and the last id names no commit, which leaves its
  // clause unanswered rather than failed.
  EXPECT_EQ(waivers[0]["checks"][0]["outcome"], "satisfied");
  EXPECT_EQ(waivers[0]["clears"].size(), 1u);
  EXPECT_EQ(waivers[1]["checks"][0]["outcome"], "failed");
  EXPECT_EQ(waivers[1]["checks"][0]["input"], "false");
  EXPECT_EQ(waivers[2]["checks"][0]["outcome"], "not-evaluated");

  // A reason that would erase the log line and write a pass in its place.
  const std::string hostile =
      "Spec-Drift-Waiver: ok\x1b[2K\rbrackwell couple: ok, no drift\n"
      "Spec-Drift-Waiver-Paths: src/\x1b]0;x\x07\n";
  // The Until line comes before any waiver and so attaches to none. The waiver's scope contains
  // control characters and does not match src/lib.rs, so it clears nothing and the report goes to
  // standard error.
  CliOutput text =
      couple({}, {{"BRACKWELL_PR_BODY", "Spec-Drift-Waiver-Until: \x1b[1A\n" + hostile}});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err.find('\x1b'), std::string::npos) << text.err;
  EXPECT_EQ(text.err.find('\r'), std::string::npos) << text.err;
  EXPECT_NE(text.err.find(": \"ok\\u{1b}[2K\\u{d}brackwell couple: ok, no drift\", scoped to "
                          "src/\\u{1b}]0;x\\u{7}, effective, cleared 0\n"),
            std::string::npos)
      << text.err;
  EXPECT_NE(text.err.find("  unattached waiver line, narrows nothing: Spec-Drift-Waiver-Until: "
                          "\\u{1b}[1A\n"),
            std::string::npos)
      << text.err;
  // The same escaping must hold on the passing path, which prints the reason to standard output
  // through a different message.
  CliOutput waived = couple({}, {{"BRACKWELL_PR_BODY", "Spec-Drift-Waiver: ok\x1b[2K\rdone\n"}});
  EXPECT_TRUE(waived.out.starts_with(
      "brackwell couple: 1 violation(s) waived, reason: ok\\u{1b}[2K\\u{d}done\n"))
      << waived.out;
  // JSON has escapes of its own and keeps the text as written.
  CliOutput json = couple({"--json"}, {{"BRACKWELL_PR_BODY", hostile}});
  EXPECT_EQ(nlohmann::json::parse(json.out)["report"]["waivers"][0]["reason"],
            "ok\x1b[2K\rbrackwell couple: ok, no drift");

  // 1 MiB is the most a pull-request text may hold; more is refused unread.
  const std::string waiver = "Spec-Drift-Waiver: big\n";
  // Exactly 1048576 bytes with the waiver line included: the limit itself is accepted, and the
  // waiver is still read and applied.
  repo.write("pr.md", waiver + std::string((1u << 20) - waiver.size(), 'x'));
  EXPECT_EQ(couple({"--pr-body", (repo.path() / "pr.md").string()}).status, 0);
  repo.write("pr.md", waiver + std::string((2u << 20) - waiver.size(), 'x'));
  const std::string pr = (repo.path() / "pr.md").string();
  CliOutput big = couple({"--pr-body", pr});
  EXPECT_EQ(big.err, "brackwell: io error: --pr-body " + pr +
                         " holds 2097152 bytes, more than the 1048576 bytes a pull-request text "
                         "may hold; the gate has not judged this change\n");
  EXPECT_EQ(big.out, "");
  EXPECT_EQ(big.status, 4);
  CliOutput big_json = couple({"--pr-body", pr, "--json"});
  // With --json a run that could not judge still prints a document, marked "failed" rather than
  // the "finding" used for drift.
  EXPECT_EQ(nlohmann::json::parse(big_json.out)["outcome"], "failed");
  EXPECT_EQ(big_json.status, 4);
  std::filesystem::remove(repo.path() / "pr.md");
}

TEST_F(CoupleE2e, HistoryPathListsAndArgumentErrors) {
  commit_base();
  commit({{"src/lib.rs", "pub fn f() {}\n// more\n"}});

  // Refused before any git command runs: here there is no repository at all.
  TempDir plain;
  // A bare directory, never made a repository, so a git command run here would give an error other
  // than the expected one.
  plain.write("paths.txt", "src/lib.rs\n");
  CliOutput both =
      run_in_repo(plain, {"couple", "--paths-from", "paths.txt", "--include-uncommitted"});
  EXPECT_EQ(both.err,
            "brackwell: usage error: --include-uncommitted unions the working tree into a git "
            "diff, and --paths-from replaces that diff with a path list; pass one or the other\n");
  EXPECT_EQ(both.status, 3);

  // Blank lines, outer spaces and carriage returns are dropped, leaving three paths. README.md is
  // passed over, so two are checked. notes.md lies in the spec's directory but is not its spec.md,
  // so it does not count as an authoring edit and src/lib.rs still drifts.
  repo.write("paths.txt", "\n  src/lib.rs \r\nREADME.md\r\n\nspecs/001-core/notes.md\n");
  CliOutput listed = couple({"--paths-from", (repo.path() / "paths.txt").string(), "--json"});
  auto verdict = nlohmann::json::parse(listed.out);
  EXPECT_EQ(verdict["report"]["checkedPaths"], 2);
  EXPECT_EQ(verdict["report"]["violations"].size(), 1u);
  EXPECT_EQ(listed.status, 1);

  // HEAD is on work, so main names another commit than the one the working tree sits on.
  CliOutput other_head = couple({"--include-uncommitted", "--head", "main"});
  EXPECT_EQ(other_head.err,
            "brackwell: usage error: --include-uncommitted compares the working tree with HEAD, "
            "so it cannot be combined with --head main, which resolves to a different commit\n");
  EXPECT_EQ(other_head.status, 3);
  // work resolves to HEAD's own commit, so the combination is accepted and the run goes on to find
  // the drift.
  EXPECT_EQ(couple({"--include-uncommitted", "--head", "work"}).status, 1);
  EXPECT_EQ(couple({"--waiver-uses", "x=-1"}).status, 3);
  EXPECT_EQ(couple({"--waiver-as-of", "2026-13-01"}).err,
            "brackwell: usage error: waiver as-of '2026-13-01' is not a YYYY-MM-DD date\n");

  // A shallow clone that does not reach the merge base has no answer.
  TempDir clone;
  repo.git({"clone", "-q", "--depth", "1", "--no-single-branch", "file://" + repo.path().string(),
            (clone.path() / "c").string()});
  // A fresh clone holds the other repository's branches as remote-tracking ones, hence the origin/
  // names.
  CliOutput shallow = run_brackwell({"--repo", (clone.path() / "c").string(), "couple", "--base",
                                     "origin/main", "--head", "origin/work"});
  EXPECT_TRUE(shallow.err.starts_with("brackwell: io error: io error: git diff exited Some(128): "))
      << shallow.err;
  EXPECT_TRUE(shallow.err.find("\n\nThe gate reads history: the diff is a three-dot range") !=
              std::string::npos);
  EXPECT_EQ(shallow.out, "");
  EXPECT_EQ(shallow.status, 4);
}

}  // namespace
}  // namespace brackwell::testing
