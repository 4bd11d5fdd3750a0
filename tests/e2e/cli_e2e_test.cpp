/*
 * Runs the brackwell program as a child process and pins its command-line contract: the exit
 * status, and what goes to stdout and what to stderr. Two kinds of usage error are told apart,
 * both with status 3: the parser's own errors print help or a usage text, while a runner's refusal
 * is a single line on stderr, or a JSON verdict on stdout when `--json` is given. Plain runs go
 * through run_brackwell; run_shell serves those that need a shell around the program, such as a
 * removed directory or a full output device. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/process.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using Args = std::vector<std::string>;

// Labels a failed case with its command line. Each argument is followed by a space, so {"index",
// "render"} gives "index render " and the bare call gives an empty label.
std::string joined(const Args& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  return line;
}

// A command group without a subcommand is a usage error, yet it prints that group's help. The help
// goes to stderr with status 3, so a script that reads stdout gets nothing it could take for a
// result.
TEST(CliE2e, BareCallsShowHelpOnStderr) {
  struct Case {
    Args args;
    std::string about;
  };
  const std::vector<Case> cases = {
      {{}, "A typed, hash-verifiable authority ledger over a markdown spec corpus."},
      {{"config"}, "Read the effective configuration"},
      {{"registry"}, "Read-only queries over the compiled registry"},
      {{"content"}, "Select bounded text from one clean repository snapshot"},
      {{"scope"}, "Evaluate a declared work scope against the committed ownership index"},
  };
  for (const Case& c : cases) {
    CliOutput r = run_brackwell(c.args);
    EXPECT_EQ(r.status, 3) << joined(c.args);
    EXPECT_EQ(r.out, "") << joined(c.args);
    EXPECT_NE(r.err.find(c.about), std::string::npos) << joined(c.args) << r.err;
    EXPECT_NE(r.err.find("Commands:"), std::string::npos) << joined(c.args);
  }
}

// Help that was asked for is a success: status 0 and text on stdout, unlike the same kind of text
// after a bare call.
TEST(CliE2e, HelpAndVersionOnStdout) {
  CliOutput help = run_brackwell({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("A typed, hash-verifiable authority ledger"), std::string::npos);
  EXPECT_NE(help.out.find("verify-attestation"), std::string::npos);

  CliOutput version = run_brackwell({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, newline included, so a change of the program's version has to be
  // made here too.
  EXPECT_EQ(version.out, "brackwell 0.30.0\n");

  CliOutput index_help = run_brackwell({"help", "index"});
  EXPECT_EQ(index_help.status, 0);
  EXPECT_NE(index_help.out.find("Build the codebase index, or check it for staleness"),
            std::string::npos);
}

// Command lines that the parser rejects: wrong case, repeated single-use flags, surplus or missing
// operands, a flag on a command that does not take it. The "Usage: brackwell" text marks these as
// parser errors; the runners' refusals further down are matched as exact lines without it.
TEST(CliE2e, UsageErrorsExitThreeWithStdoutEmpty) {
  const std::vector<Args> cases = {
      {"--repo", "x"},
      {"Index"},
      {"config", "--json"},
      {"lint", "--json", "--json"},
      {"couple", "--base", "a", "--base", "b"},
      {"verify", "049", "050"},
      {"attest", "--spec", "042", "--spec", "043"},
      {"index", "render", "--json"},
      {"index", "--version"},
      {"registry", "show"},
      {"compact"},
      {"capabilities", "verify"},
      {"scope", "compare", "a"},
      {"content", "select", "--request", "r", "--repository", "x"},
      {"--repo", "a", "index", "check", "--repo", "b"},
  };
  TempDir dir;
  for (const Args& args : cases) {
    CliOutput r = run_brackwell(args, {.cwd = dir.path()});
    EXPECT_EQ(r.status, 3) << joined(args);
    EXPECT_EQ(r.out, "") << joined(args);
    EXPECT_NE(r.err.find("Usage: brackwell"), std::string::npos) << joined(args) << r.err;
  }
}

// `index` has subcommands but also works alone, unlike `config` or `registry`. An empty directory
// may still make the run fail, so the test only rules out the usage status and the usage text.
TEST(CliE2e, IndexAloneIsACompleteCommand) {
  TempDir dir;
  CliOutput r = run_brackwell({"index"}, {.cwd = dir.path()});
  EXPECT_NE(r.status, 3);
  EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << r.err;
}

TEST(CliE2e, LongAndShortHelpTexts) {
  CliOutput long_check = run_brackwell({"check", "--help"});
  CliOutput short_check = run_brackwell({"check", "-h"});
  EXPECT_EQ(long_check.status, 0);
  EXPECT_EQ(short_check.status, 0);
  // Passages that belong to the long text alone: `--help` must show them and `-h` must leave them
  // out. Without the second check, two identical help texts would pass.
  for (const char* text : {"Additive over `compile --check` and `index check`",
                           "Independent of `--fail-on-unresolved`: neither implies the other"}) {
    EXPECT_NE(long_check.out.find(text), std::string::npos) << text;
    EXPECT_EQ(short_check.out.find(text), std::string::npos) << text;
  }

  CliOutput couple = run_brackwell({"couple", "--help"});
  EXPECT_EQ(couple.status, 0);
  EXPECT_NE(couple.out.find("origin/main"), std::string::npos);
  EXPECT_NE(couple.out.find("[default: HEAD]"), std::string::npos);

  CliOutput compact = run_brackwell({"compact", "--help"});
  EXPECT_EQ(compact.status, 0);
  EXPECT_NE(compact.out.find("docs/corpus-map.md"), std::string::npos);

  CliOutput verify = run_brackwell({"capabilities", "verify", "--help"});
  EXPECT_NE(verify.out.find("Exit 0 when every pin is `current`"), std::string::npos);
}

// `--repo` may stand before the command, between command and subcommand, or at the end, and the
// three runs must agree in status and in both streams.
TEST(CliE2e, RepoIsGlobalButGivenOnce) {
  TempDir dir;
  std::string d = dir.path().string();
  std::vector<CliOutput> runs = {
      run_brackwell({"--repo", d, "index", "check"}),
      run_brackwell({"index", "--repo", d, "check"}),
      run_brackwell({"index", "check", "--repo", d}),
  };
  for (const CliOutput& r : runs) {
    // Equality alone would also hold if all three positions were rejected alike, so the usage
    // status is ruled out first.
    EXPECT_NE(r.status, 3) << r.err;
    EXPECT_EQ(r.status, runs[0].status);
    EXPECT_EQ(r.out, runs[0].out);
    EXPECT_EQ(r.err, runs[0].err);
  }
  // Repeating the flag is an error even when both values are the same directory.
  CliOutput twice = run_brackwell({"--repo", d, "index", "check", "--repo", d});
  EXPECT_EQ(twice.status, 3);
  EXPECT_EQ(twice.out, "");
}

TEST(CliE2e, CompileJsonAlonePrintsItsOwnVerdict) {
  TempDir dir;
  CliOutput r = run_brackwell({"compile", "--json"}, {.cwd = dir.path()});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
  nlohmann::json verdict = nlohmann::json::parse(r.out);
  std::vector<std::string> members;
  // nlohmann::json keeps object members sorted by key, so this list is alphabetical whatever order
  // the program printed them in. The comparison is exact: a member added to the verdict fails here
  // until it is listed.
  for (auto it = verdict.begin(); it != verdict.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"error", "exitCode", "outcome", "schemaVersion",
                                               "summary", "tool", "verb"}));
  // The verdict is named after the checking form although `--check` was not given.
  EXPECT_EQ(verdict["verb"], "compile.check");
  EXPECT_EQ(verdict["exitCode"], 3);
  EXPECT_EQ(verdict["outcome"], "usage");
  EXPECT_EQ(verdict["error"]["kind"], "usage");
  EXPECT_EQ(verdict["error"]["message"],
            "usage error: compile --json requires --check: the writing form has no "
            "machine-readable verdict (spec 034 4); use `compile --check --json`");

  // The frame would name this run compile.check; the runner's refusal is compile.spec.
  CliOutput both =
      run_brackwell({"compile", "--json", "--check", "--spec", "049"}, {.cwd = dir.path()});
  EXPECT_EQ(both.status, 3);
  EXPECT_EQ(nlohmann::json::parse(both.out)["verb"], "compile.spec");
}

// One refused command line and its expected wording. The test adds `--repo` before the arguments
// and `--json` after them, so a case lists neither.
struct Refusal {
  Args args;
  std::string operation;  // the verdict's name under --json
  // Without any prefix: the text run expects "brackwell: usage error: " in front of it, the JSON
  // run only "usage error: ".
  std::string message;
};

// Usage refusals that the runners make before any work: a line on stderr,
// or, with --json, an error verdict as the only output.
TEST(CliE2e, RunnerRefusalsAsLinesAndVerdicts) {
  const std::string spec_check =
      "compile --spec is incompatible with --check: --spec validates one spec against the "
      "committed registry, --check compares the whole shard tree (spec 049 3.1)";
  const std::vector<Refusal> cases = {
      {{"compile", "--spec", "049", "--check"}, "compile.spec", spec_check},
      {{"verify", "049", "--affected-by", "main", "--plan"},
       "verify",
       "`verify <id>` and `--affected-by` are two questions; name one"},
      {{"verify", "049", "--head", "main"}, "verify", "`--head` belongs to `--affected-by`"},
      {{"verify", "--head", "main"},
       "verify",
       "`verify` needs a spec id, or `--affected-by <base> --plan`"},
      {{"verify", "--affected-by", "main"},
       "verify",
       "`--affected-by` selects and plans, and runs nothing: add `--plan`"},
      {{"couple", "--include-uncommitted", "--paths-from", "p.txt"},
       "couple",
       "--include-uncommitted unions the working tree into a git diff, and --paths-from replaces "
       "that diff with a path list; pass one or the other"},
      {{"attest", "--snapshot", "--spec", "042", "--with-coupling"},
       "attest",
       "attest --snapshot cannot combine with --spec: each names a different scope (spec 070 "
       "3.5); a snapshot already records every spec's territory and the resolution verdict"},
      {{"attest", "--snapshot", "--with-coupling"},
       "attest",
       "attest --snapshot cannot combine with --with-coupling: each names a different scope (spec "
       "070 3.5); a snapshot already records every spec's territory and the resolution verdict"},
      {{"attest", "--spec", "042", "--with-coupling"},
       "attest",
       "attest --with-coupling is corpus-scoped and cannot combine with --spec: coupling is a "
       "property of a diff between two revisions, not of a spec at one (spec 039 3.1); run "
       "`brackwell attest --with-coupling` for that verdict"},
      {{"attest", "--sign"},
       "attest",
       "attest --sign requires --key <path> (a 32-byte ed25519 signing key, raw or hex)"},
      {{"verify-attestation"},
       "verify-attestation",
       "verify-attestation requires at least one mode: --recompute and/or --signature"},
      {{"verify-attestation", "--recompute", "--snapshot", "--spec", "042"},
       "verify-attestation",
       "verify-attestation --snapshot cannot combine with --spec: each names a different record "
       "(spec 070 3.5)"},
      {{"capabilities", "--operation", "compile", "verify", "--expect", "a=b"},
       "capabilities.verify",
       "`--operation` shows one record and `verify` checks pins; give one, not both"},
      {{"scope", "compare", "-", "-"},
       "scope.compare",
       "only one of the two scope arguments may read stdin ('-')"},
  };
  // The directory stays empty for the whole loop; the cases need no repository because they are
  // refused before any work.
  TempDir dir;
  for (const Refusal& c : cases) {
    Args args = {"--repo", dir.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliOutput text = run_brackwell(args, {.cwd = dir.path()});
    EXPECT_EQ(text.status, 3) << joined(c.args);
    EXPECT_EQ(text.out, "") << joined(c.args);
    EXPECT_EQ(text.err, "brackwell: usage error: " + c.message + "\n") << joined(c.args);

    args.push_back("--json");
    CliOutput json = run_brackwell(args, {.cwd = dir.path()});
    EXPECT_EQ(json.status, 3) << joined(c.args);
    EXPECT_EQ(json.err, "") << joined(c.args);
    // With exceptions turned off, unparsable output comes back as a discarded value. The assertion
    // after it can then name the case and show the output, where a throw would lose both.
    nlohmann::json verdict = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(verdict.is_discarded()) << joined(c.args) << json.out;
    EXPECT_EQ(verdict["verb"], c.operation) << joined(c.args);
    EXPECT_EQ(verdict["exitCode"], 3);
    EXPECT_EQ(verdict["error"]["message"], "usage error: " + c.message) << joined(c.args);
  }
}

// Runs a script in which "$0" is the program: `sh -c` takes the first word after the script as
// `$0`. Scripts start it with `exec`, so the shell is replaced and the status that comes back is
// the program's own.
CliOutput run_shell(const std::string& script, const fs::path& cwd) {
  ProcessSpec spec;
  spec.argv = {"sh", "-c", script, BRACKWELL_BIN};
  spec.cwd = cwd.string();
  spec.env = {{"NO_COLOR", "1"}};
  CliOutput output;
  auto result = run_process(spec);
  // A shell that does not start is recorded as a failure, and the caller goes on with a default
  // output instead of reading an empty result.
  if (!result) {
    ADD_FAILURE() << "sh could not start";
    return output;
  }
  return {result->out, result->err, result->exit_status};
}

// The shell deletes the directory it stands in before starting the program, so asking the system
// for the current directory fails. The run must still get as far as its ordinary refusal.
TEST(CliE2e, RemovedCurrentDirectoryStillRuns) {
  TempDir dir;
  CliOutput r = run_shell(
      "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" compile --spec 1 --check", dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("brackwell: usage error: compile --spec is incompatible"), std::string::npos)
      << r.err;
}

// Writes to /dev/full fail with "No space left on device". The refused `compile --json` would exit
// 3 anyway, so it is the line on stderr that shows the write error was noticed.
TEST(CliE2e, FullDeviceEndsWithExitThree) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  CliOutput verdict = run_shell("exec \"$0\" compile --json >/dev/full", dir.path());
  EXPECT_EQ(verdict.status, 3);
  EXPECT_EQ(verdict.err, "brackwell: cannot write to stdout: No space left on device\n");

  // The parser's own help ignores a failure to print.
  CliOutput help = run_shell("exec \"$0\" --help >/dev/full", dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
}

// Neither a verdict nor help may complain when the reader has gone, and the status stays what a
// full read would give: 3 for the refusal, 0 for help.
TEST(CliE2e, ClosedPipeIsQuiet) {
  std::string err;
  // The refusal's verdict goes nowhere, and its exit code stays.
  EXPECT_EQ(run_into_closed_pipe({"compile", "--json"}, err), 3);
  EXPECT_EQ(err, "");
  EXPECT_EQ(run_into_closed_pipe({"--help"}, err), 0);
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace brackwell::testing
