// `verify`: a spec's declared acceptance run through the shell, its plan,
// the re-entry guard, and the specs a change between two revisions selects.

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using Lines = std::vector<std::string>;

// A spec.md whose verification section holds the commands, plus `extra`
// fenced blocks and frontmatter lines.
std::string verify_spec(const std::string& id, const Lines& commands,
                        const std::string& frontmatter = "", const std::string& extra = "") {
  // The heading carries a section number, so the verification section has to be recognised behind
  // the `4.`. `frontmatter` must hold whole lines, since the closing fence follows it directly.
  std::string text = "---\nid: " + id + "\ntitle: T\nstatus: approved\ncreated: 2024-01-01\n" +
                     "summary: S\n" + frontmatter + "---\n# T\n\n## 4. Verification\n\n" + extra;
  // With no commands the block is left out altogether, which gives a spec that declares no
  // acceptance.
  if (!commands.empty()) {
    text += "```verify:cli\n";
    for (const std::string& command : commands) text += command + "\n";
    text += "```\n";
  }
  // This block stands under another heading. A reader that took blocks from the whole document
  // would run or plan `never run` and break the exact outputs below.
  return text + "\n## Notes\n\n```verify:cli\nnever run\n```\n";
}

// Keeps empty lines and an unended last piece, but adds nothing after a final newline: `a\n\nb`
// gives `a`, an empty line and `b`, while `a\n` gives only `a`.
Lines split_lines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Without a closing newline the piece runs to the end of the text. `start` then passes the
    // size and the loop ends.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Runs specs from a plain temporary directory, with no git repository set up. Commands leave files
// behind, so a test can tell from the tree what really ran.
class VerifyRun : public ::testing::Test {
 protected:
  TempDir repo;
  void spec(const std::string& id, const Lines& commands, const std::string& frontmatter = "",
            const std::string& extra = "") const {
    repo.write("specs/" + id + "/spec.md", verify_spec(id, commands, frontmatter, extra));
  }
  // Inserts the repository and the verb ahead of the caller's arguments. `options` lets a test set
  // the child's environment.
  CliOutput verify(Lines args, CliOptions options = {}) const {
    args.insert(args.begin(), {"--repo", repo.path().string(), "verify"});
    return run_brackwell(args, options);
  }
};

TEST_F(VerifyRun, StopsAtTheFirstFailingCommand) {
  // The second command is padded to show that it is printed and run trimmed. The bash block is
  // counted and skipped, and `third` would exist only if the run went on after the failure.
  spec("049-slug", {"echo one", "  exit 3  ", "touch third"}, "", "```bash\nls\n```\n");
  CliOutput r = verify({"049"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "verify: 049-slug: 1 bash block(s) are driven by the orchestrator; skipped here\n"
            "[verify] $ echo one\none\n[verify] exit 0\n"
            "[verify] $ exit 3\n[verify] exit 3\n");
  // Commands are counted from 1. The failing command's own code, 3, appears in the message, while
  // verify itself exits 1.
  EXPECT_EQ(r.err, "verify: 049-slug: FAILED at command 2 (exit 3)\n");
  EXPECT_FALSE(repo.exists("third"));

  CliOutput json = verify({"049-slug", "--json"});
  EXPECT_EQ(json.status, 1);
  auto verdict = nlohmann::json::parse(json.out);
  EXPECT_EQ(verdict["outcome"], "finding");
  // `ran` includes the command that failed, so it is 2 of 3. Comparing parsed values makes member
  // order irrelevant.
  EXPECT_EQ(verdict["report"],
            nlohmann::json::parse(R"({"declared": true, "outcome": "failed", "ran": 2,
              "total": 3, "specId": "049-slug", "skipped": [{"tag": "bash", "count": 1}],
              "failure": {"index": 2, "command": "exit 3", "exitCode": 3}})"));
  // With `--json` the progress lines and the child's output move to standard error, which leaves
  // standard output to the single document.
  EXPECT_EQ(json.err,
            "[verify] $ echo one\none\n[verify] exit 0\n[verify] $ exit 3\n"
            "[verify] exit 3\n");
}

TEST_F(VerifyRun, ChildrenRunInTheRootWithTheStackExtended) {
  spec("050-pass", {"pwd > where", "printf '%s' \"$BRACKWELL_VERIFY_STACK\" > stack"});
  CliOutput r = verify({"050"}, {.env = {{"BRACKWELL_VERIFY_STACK", ",010-a,,"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("verify: 050-pass: passed (2 command(s))\n")) << r.out;
  EXPECT_EQ(repo.read("where"), repo.path().string() + "\n");
  // Empty pieces of the inherited list are dropped before the current spec is added: `,010-a,,`
  // becomes `010-a`, then `010-a,050-pass`.
  EXPECT_EQ(repo.read("stack"), "010-a,050-pass");
}

TEST_F(VerifyRun, ASignalIsNoExitCode) {
  // `$$` is the shell's own process id, so the shell running the command dies by signal 9 and
  // leaves no exit code.
  spec("051-killed", {"kill -9 $$", "touch after"});
  CliOutput r = verify({"051"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "verify: 051-killed: FAILED at command 1 (exit signal)\n");
  EXPECT_TRUE(r.out.ends_with("[verify] exit signal 9\n")) << r.out;
  CliOutput json = verify({"051", "--json"});
  auto failure = nlohmann::json::parse(json.out)["report"]["failure"];
  // `exitCode` is missing, not zero or a made-up number, so a consumer can tell a signal from an
  // ordinary failure.
  EXPECT_EQ(failure, nlohmann::json::parse(R"({"index": 1, "command": "kill -9 $$"})"));
  EXPECT_FALSE(repo.exists("after"));
}

TEST_F(VerifyRun, JsonForwardsBothChildStreamsWholeWithoutDeadlock) {
  // 10 000 lines of 300 bytes on each stream: megabytes that fill both pipes
  // many times over, so a reader of one pipe alone would hang the child.
  spec("052-loud",
       {"pad=$(printf '%0290d' 0); i=0; while [ $i -lt 10000 ]; do echo \"out $i $pad\"; "
        "echo \"err $i $pad\" >&2; i=$((i+1)); done; printf 'no newline'"});
  CliOutput r = verify({"052", "--json"});
  EXPECT_EQ(r.status, 0);
  // The parser throws on anything after the first document, so a stray line of child output here
  // would fail the test.
  auto verdict = nlohmann::json::parse(r.out);  // one document and nothing else
  EXPECT_EQ(verdict["report"]["outcome"], "passed");
  // Matches the `%0290d` padding made by the shell. A line must still end in all 290 zeros to
  // count as uncut.
  std::string pad(290, '0');
  std::set<std::string> seen;
  size_t whole = 0;
  for (std::string line : split_lines(r.err)) {
    // The unended last piece of one pipe runs on into the next run of the other.
    if (line.starts_with("no newline")) line.erase(0, 10);
    if (line.empty() || line.starts_with("[verify] ")) continue;
    bool out = line.starts_with("out "), err = line.starts_with("err ");
    EXPECT_TRUE((out || err) && line.ends_with(" " + pad)) << "cut line: " << line.substr(0, 40);
    // The counter inside each line makes it unique, so a line forwarded twice is counted once and
    // cannot hide a lost one.
    if (seen.insert(line).second) ++whole;
  }
  // 10000 lines from each of the two streams.
  EXPECT_EQ(whole, 20000u);
  EXPECT_NE(r.err.find("\nno newline"), std::string::npos);
}

TEST_F(VerifyRun, ReentryIsRefusedBeforeAnythingRuns) {
  // The command calls verify on its own spec. It names no repository, because children run in the
  // root, and it inherits the stack variable that exposes the loop.
  spec("053-loop", {std::string("\"") + BRACKWELL_BIN + "\" verify 053"});
  CliOutput nested = verify({"053"});
  EXPECT_EQ(nested.status, 1);
  EXPECT_NE(nested.err.find("R-001 [specs/053-loop/spec.md] verification re-entered itself: "
                            "053-loop -> 053-loop."),
            std::string::npos)
      << nested.err;
  // The inner call is refused with status 1, which the outer run sees as an ordinary failing
  // command. That is why both messages appear.
  EXPECT_NE(nested.err.find("verify: 053-loop: FAILED at command 1 (exit 1)"), std::string::npos);

  // The guard comes before --plan.
  CliOutput plan = verify({"053", "--plan"}, {.env = {{"BRACKWELL_VERIFY_STACK", "053-loop"}}});
  EXPECT_EQ(plan.status, 1);
  EXPECT_EQ(plan.out, "");
}

TEST_F(VerifyRun, PlanStartsNothing) {
  spec("054-plan", {"touch created", "echo  two"});
  CliOutput r = verify({"054", "--plan"});
  EXPECT_EQ(r.status, 0);
  // Text mode prints the bare commands, one to a line. The double space in `echo  two` must
  // survive, as only the ends of a command are trimmed.
  EXPECT_EQ(r.out, "touch created\necho  two\n");
  CliOutput json = verify({"054", "--plan", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(nlohmann::json::parse(json.out)["report"],
            nlohmann::json::parse(R"({"specId": "054-plan", "commands": ["touch created",
              "echo  two"], "skipped": []})"));
  EXPECT_FALSE(repo.exists("created"));
}

TEST_F(VerifyRun, AmendedAndUndeclared) {
  spec("056-old", {"touch old"});
  // 057 takes over the acceptance of 056 but declares no commands itself, so the redirect leads to
  // a spec with nothing to run.
  spec("057-new", {}, "amends: [056-old]\namends_verification: [056-old]\n");
  CliOutput r = verify({"056"});
  // An undeclared acceptance is not a failure. The report tells it from a pass by `declared` being
  // false and both counts being 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "verify: 056-old\n  acceptance amended by 057-new (spec 037); its block is the one "
            "that runs\nverify: 056-old: not-declared (no verify:cli commands under ## "
            "Verification)\n");
  // The amended spec's own command must not serve as a fallback when the amending spec has none.
  EXPECT_FALSE(repo.exists("old"));
  CliOutput json = verify({"056", "--json"});
  auto report = nlohmann::json::parse(json.out)["report"];
  EXPECT_EQ(report["declared"], false);
  EXPECT_EQ(report["ran"], 0);
  EXPECT_EQ(report["total"], 0);
}

TEST_F(VerifyRun, ClosedStdoutIsNoSuccessForAnUnfinishedRun) {
  spec("058-two", {"touch ran-1", "touch ran-2"});
  spec("059-fails", {"touch ran-3", "false"});
  std::string err;
  Lines repo_args = {"--repo", repo.path().string(), "verify"};
  auto args = [&](Lines more) {
    Lines all = repo_args;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // The first echo meets the closed pipe: nothing runs, and the run is not a pass.
  EXPECT_EQ(run_into_closed_pipe(args({"058"}), err), 1);
  // Has to be checked before the next run, which creates `ran-1` itself.
  EXPECT_FALSE(repo.exists("ran-1"));
  // Under --json the verdict comes last: every command had run and passed.
  EXPECT_EQ(run_into_closed_pipe(args({"058", "--json"}), err), 0);
  EXPECT_TRUE(repo.exists("ran-2"));
  // The second command of 059 fails, so the status is 1 on its own account and the closed pipe
  // does not turn it into a pass.
  EXPECT_EQ(run_into_closed_pipe(args({"059", "--json"}), err), 1);
  EXPECT_TRUE(repo.exists("ran-3"));
  // Reading the plan is no acceptance run.
  EXPECT_EQ(run_into_closed_pipe(args({"058", "--plan"}), err), 0);
}

// Builds the whole refusal expected in both link tests. `rel` is the link's path within the
// repository, and `target` is printed as the link stores it, so a relative target stays relative.
std::string escaping_link(const std::string& rel, const fs::path& target) {
  return "brackwell: refused: refused to read the repository: '" + rel + "' is a link to " +
         target.string() +
         ", outside it (spec 144). A governed read through it would judge content the "
         "repository does not hold; remove the link or point it inside the repository\n";
}

// A spec document read through a link that leaves the repository would run
// commands the repository does not hold.
TEST_F(VerifyRun, LinksLeadingOutOfTheRepositoryAreRefused) {
  TempDir outside;
  outside.write("specs/007-x/spec.md", verify_spec("007-x", {"touch pwned"}));
  // The last case joins an empty path to this, which adds a trailing separator. The link and the
  // expected message use the same expression, so they agree on it.
  const fs::path away = outside.path() / "specs";
  struct Case {
    std::string link, target;
  };
  // The asked spec, or another whose text the redirects would read.
  const Case cases[] = {
      {"specs/007-x/spec.md", "007-x/spec.md"},
      {"specs/007-x", "007-x"},
      {"specs", ""},
  };
  for (const Case& c : cases) {
    // Starts each case from a clean directory. remove_all deletes a link itself and does not
    // follow it, so the files outside survive.
    fs::remove_all(repo.path() / "specs");
    spec("010-a", {"echo a"});
    // Clears whatever occupies the link's place. For the `specs` case this removes 010-a as well,
    // just written above.
    fs::remove_all(repo.path() / c.link);
    fs::create_directories((repo.path() / c.link).parent_path());
    fs::create_symlink(away / c.target, repo.path() / c.link);
    // Covers a run, a plan by short id, and a plan for a different spec. The last is refused too,
    // because a link under another spec is enough.
    for (const Lines& args : {Lines{"007-x"}, Lines{"007", "--plan"}, Lines{"010-a", "--plan"}}) {
      CliOutput r = verify(args);
      EXPECT_EQ(r.status, 2) << c.link << " " << args[0];
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, escaping_link(c.link, away / c.target)) << c.link;
    }
    EXPECT_FALSE(repo.exists("pwned"));
  }

  // Links that stay inside keep working.
  fs::remove_all(repo.path() / "specs");
  spec("010-a", {"echo a"});
  repo.write("docs/y.md", verify_spec("008-y", {"echo y"}));
  fs::create_directories(repo.path() / "specs/008-y");
  // A relative target is read from the link's own directory: two steps up from `specs/008-y` is
  // the repository root.
  fs::create_symlink("../../docs/y.md", repo.path() / "specs/008-y/spec.md");
  // The document reached through this link declares the id 010-a, yet it can be asked for by the
  // directory name 011-b.
  fs::create_directory_symlink("010-a", repo.path() / "specs/011-b");
  EXPECT_EQ(verify({"008", "--plan"}).out, "echo y\n");
  EXPECT_EQ(verify({"011-b", "--plan"}).out, "echo a\n");
}

// One repository for the affected-spec selection: main, a feature branch
// and an unrelated history.
class VerifyAffected : public ::testing::Test {
 protected:
  // Builds the history once for the whole group, so tests must leave it unchanged. `main` holds
  // the base, and the other branches each carry one situation. `feature` is checked out last and
  // serves as the head when a test names none.
  static void SetUpTestSuite() {
    repo_ = new GitRepo();
    repo_->write("specs/010-a/spec.md", verify_spec("010-a", {"sh scripts/a.sh"}));
    repo_->write("specs/020-b/spec.md", verify_spec("020-b", {"cargo test -p core"}));
    repo_->write("specs/030-c/spec.md", verify_spec("030-c", {}));
    // The command mentions `030`, and the feature branch changes 030-c. That mention alone gets
    // 040-d selected.
    repo_->write("specs/040-d/spec.md", verify_spec("040-d", {"echo 030 done"}));
    repo_->write("scripts/a.sh", "true\n");
    base_ = repo_->commit_all("base");
    repo_->git({"checkout", "-q", "-b", "feature"});
    repo_->write("scripts/a.sh", "false\n");
    repo_->write("crates/core/tests/api.rs", "#[test] fn t() {}\n");
    repo_->write("specs/030-c/spec.md", verify_spec("030-c", {"touch planned"}));
    head_ = repo_->commit_all("feature");
    // Starts from main, not from feature, so its difference from main is just the configuration
    // and the lock file.
    repo_->git({"checkout", "-q", "-b", "lockfile", "main"});
    repo_->write("brackwell.toml", "[acceptance]\nselect_all_on = [\"Cargo.lock\"]\n");
    repo_->write("Cargo.lock", "# lock\n");
    repo_->commit_all("lockfile");
    // An orphan branch begins with no parent, so its commit shares no ancestor with main even
    // though the files are much the same.
    repo_->git({"checkout", "-q", "--orphan", "unrelated"});
    repo_->commit_all("unrelated");
    repo_->git({"checkout", "-q", "feature"});
  }
  // Clears the pointer after deleting, so a repeated setup in the same process starts from null.
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  // `--affected-by` comes last in the prefix, so the first of `args` must be the base revision.
  // TMPDIR points to this test's own directory, which lets the tests check that temporary files
  // were removed.
  CliOutput affected(Lines args) const {
    args.insert(args.begin(), {"--repo", repo_->path().string(), "verify", "--affected-by"});
    return run_brackwell(args, {.env = {{"TMPDIR", scratch_.path().string()}}});
  }

  static GitRepo* repo_;
  static std::string base_, head_;
  TempDir scratch_;
};

GitRepo* VerifyAffected::repo_ = nullptr;
std::string VerifyAffected::base_;
std::string VerifyAffected::head_;

TEST_F(VerifyAffected, SelectsWithRulesAndRunsNothing) {
  CliOutput r = affected({"main", "--plan"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One rule each: 010-a runs the changed script, 020-b tests the `core` crate whose test file was
  // added, 030-c was itself changed, and 040-d names 030. The lines follow spec order.
  EXPECT_EQ(r.out,
            "010-a\tnames-path\n020-b\tnames-test\n030-c\tchanged-spec\n040-d\tnames-spec\n");
  EXPECT_FALSE(repo_->exists("planned"));
  // The working tree is as clean as before, so the head was examined without touching the
  // checkout.
  EXPECT_EQ(repo_->git({"status", "--porcelain"}), "");
  // The head tree's directory is gone.
  EXPECT_TRUE(fs::is_empty(scratch_.path()));

  CliOutput json = affected({"main", "--plan", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_TRUE(json.out.ends_with("}\n") && !json.out.ends_with("\n\n"));
  auto plan = nlohmann::json::parse(json.out);
  EXPECT_EQ(plan.size(), 9u);  // eight members and the version
  EXPECT_EQ(plan["schemaVersion"], "0.11.0");
  EXPECT_EQ(plan["base"], base_);
  // Main is a direct ancestor of feature, so the merge base is the base commit itself. The name
  // `main` is reported as a full commit id.
  EXPECT_EQ(plan["mergeBase"], base_);
  EXPECT_EQ(plan["head"], head_);
  EXPECT_EQ(plan["corpusSize"], 4);
  EXPECT_EQ(plan["selectAll"], false);
  EXPECT_EQ(plan["changedPaths"],
            nlohmann::json::parse(
                R"(["crates/core/tests/api.rs", "scripts/a.sh", "specs/030-c/spec.md"])"));
  // At the base 030-c had no commands, so `touch planned` shows that the plan comes from the
  // head's version.
  EXPECT_EQ(plan["selected"][2], nlohmann::json::parse(R"({"id": "030-c", "plan": ["touch planned"],
              "rule": "changed-spec"})"));
}

TEST_F(VerifyAffected, ConfigurationAndCorpusComeFromTheHead) {
  CliOutput r = affected({"main", "--head", "lockfile", "--plan"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The checked-out feature branch has no `brackwell.toml`, so this result can only come from the
  // named head. 030-c is listed although it has no commands there.
  EXPECT_EQ(r.out, "010-a\tselect-all\n020-b\tselect-all\n030-c\tselect-all\n040-d\tselect-all\n");
  auto plan =
      nlohmann::json::parse(affected({"main", "--head", "lockfile", "--plan", "--json"}).out);
  // `brackwell.toml` changed as well, but only the path that matched the setting is given as the
  // cause.
  EXPECT_EQ(plan["selectAllPaths"], nlohmann::json::parse(R"(["Cargo.lock"])"));
  // The same revision on both sides changes nothing.
  CliOutput none = affected({"main", "--head", "main", "--plan"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

TEST_F(VerifyAffected, RevisionsThatCannotBeJudgedAreRefused) {
  // Both revisions exist but have no common commit, so no set of changed paths can be worked out.
  // Status 2 with empty output keeps this apart from a valid empty selection, which exits 0.
  CliOutput unrelated = affected({"main", "--head", "unrelated", "--plan"});
  EXPECT_EQ(unrelated.status, 2);
  EXPECT_EQ(unrelated.out, "");
  EXPECT_TRUE(unrelated.err.starts_with(
      "brackwell: refused: no merge base between base and head: io error: git merge-base "))
      << unrelated.err;
  EXPECT_NE(unrelated.err.find("Nothing was selected; fetch the history, or name a base that "
                               "shares one with the head"),
            std::string::npos);
  // The message starts with the side that failed to resolve, here `base`.
  CliOutput base = affected({"no-such-ref", "--plan"});
  EXPECT_EQ(base.status, 2);
  EXPECT_EQ(base.err,
            "brackwell: refused: base: io error: git: 'no-such-ref' does not name a commit. "
            "Nothing was selected; fetch the history, or name a base that shares one with the "
            "head\n");
  CliOutput head = affected({"main", "--head", "nope", "--plan", "--json"});
  EXPECT_EQ(head.status, 2);
  EXPECT_EQ(nlohmann::json::parse(head.out)["error"]["kind"], "refused");
  // The refused runs leave nothing behind in the temporary directory either.
  EXPECT_TRUE(fs::is_empty(scratch_.path()));
}

// A branch that commits a spec document, or a spec directory, as a link out
// of the tree is refused; one whose links stay inside is planned.
TEST(VerifyAffectedLinks, HeadLinksLeadingOutOfTheTreeAreRefused) {
  GitRepo repo;
  TempDir outside, scratch;
  outside.write("007-x/spec.md", verify_spec("007-x", {"touch pwned"}));
  repo.write("specs/010-a/spec.md", verify_spec("010-a", {"echo a"}));
  // Gives `main` its commit. The branches below start from it, and it is the base for each
  // comparison.
  repo.commit_all("base");
  struct Case {
    std::string branch, link;
    fs::path target;
  };
  // The relative target climbs three levels from `specs/007-x`: to `specs`, to the repository
  // root, and to the directory holding both temporary trees.
  const Case cases[] = {
      {"file-link", "specs/007-x/spec.md", outside.path() / "007-x/spec.md"},
      {"dir-link", "specs/007-x", outside.path() / "007-x"},
      // Relative, and present beside the repository but not beside the
      // exported head tree.
      {"relative-link", "specs/007-x/spec.md",
       "../../../" + outside.path().filename().string() + "/007-x/spec.md"},
  };
  const CliOptions options{.env = {{"TMPDIR", scratch.path().string()}}};
  for (const Case& c : cases) {
    // Each branch starts from main, so it carries one link only. Checking out main's tree also
    // removes the link committed for the previous case.
    repo.git({"checkout", "-q", "-b", c.branch, "main"});
    fs::create_directories((repo.path() / c.link).parent_path());
    fs::create_symlink(c.target, repo.path() / c.link);
    repo.commit_all(c.branch);
    // Text mode gives the full refusal on standard error, and `--json` gives its kind on standard
    // output. Both exit 2.
    for (const Lines& extra : {Lines{}, Lines{"--json"}}) {
      Lines args = {"--repo", repo.path().string(), "verify", "--affected-by", "main", "--plan"};
      args.insert(args.end(), extra.begin(), extra.end());
      CliOutput r = run_brackwell(args, options);
      EXPECT_EQ(r.status, 2) << c.branch;
      if (extra.empty()) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, escaping_link(c.link, c.target)) << c.branch;
      } else {
        EXPECT_EQ(nlohmann::json::parse(r.out)["error"]["kind"], "refused");
      }
    }
    // A refusal must clean up its temporary files just as a successful plan does.
    EXPECT_TRUE(fs::is_empty(scratch.path()));
  }
  repo.git({"checkout", "-q", "-b", "inside", "main"});
  repo.write("docs/y.md", verify_spec("008-y", {"echo y"}));
  fs::create_directories(repo.path() / "specs/008-y");
  fs::create_symlink("../../docs/y.md", repo.path() / "specs/008-y/spec.md");
  repo.commit_all("inside");
  CliOutput inside = run_brackwell(
      {"--repo", repo.path().string(), "verify", "--affected-by", "main", "--plan"}, options);
  EXPECT_EQ(inside.status, 0) << inside.err;
  // The committed link counts as a change to 008-y, and its text is found within the tree. 010-a
  // is unchanged and named by nothing, so it is not selected.
  EXPECT_EQ(inside.out, "008-y\tchanged-spec\n");
  EXPECT_FALSE(repo.exists("pwned"));
}

}  // namespace
}  // namespace brackwell::testing
