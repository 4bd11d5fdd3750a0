// The CI recipe of examples/ci: its one script on a repository with a
// pull-request branch that fails, one that passes and one a waiver clears,
// the one couple run it takes its verdict from, the recipe copied into a
// repository of its own, and the workflow's rules for what a `run:` line
// may hold.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/process.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

const char* const kPricingSpec = R"(---
id: 001-pricing
title: Pricing
status: approved
created: 2026-01-05
summary: How a basket's total is computed.
establishes:
  - kind: symbol
    id: shop::pricing::total
---
# Pricing

The total of a basket is the sum of its items' prices.
)";

const char* const kPricingCode = R"(/// The price of a basket, in cents.
pub fn total(items: &[u64]) -> u64 {
    items.iter().sum()
}
)";

// The claimed function with one line changed.
std::string changed_pricing_code() {
  std::string code = kPricingCode;
  return code.replace(code.find("sum()"), 5, "sum::<u64>()");
}

const fs::path kBuildDir = fs::path(BRACKWELL_BIN).parent_path();
const fs::path kGates = source_dir() / "examples" / "ci" / "brackwell-gates";

class CiRepo : public GitRepo {
 public:
  CiRepo() {
    write("Cargo.toml", "[workspace]\nmembers = [\"crates/shop\"]\n");
    write("crates/shop/Cargo.toml",
          "[package]\nname = \"shop\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    write("crates/shop/src/lib.rs", "pub mod pricing;\n");
    write("crates/shop/src/pricing.rs", kPricingCode);
    write("specs/001-pricing/spec.md", kPricingSpec);
    rebuild();
    commit_all("pricing");
  }

  void rebuild() const {
    EXPECT_EQ(run_in_repo(*this, {"compile"}).status, 0);
    EXPECT_EQ(run_in_repo(*this, {"index"}).status, 0);
  }

  // A pull-request branch off main changing the claimed function.
  void change_total(const std::string& branch, bool edit_spec) const {
    git({"checkout", "-q", "-b", branch, "main"});
    write("crates/shop/src/pricing.rs", changed_pricing_code());
    if (edit_spec)
      write("specs/001-pricing/spec.md", std::string(kPricingSpec) + "\nShipping is free.\n");
    rebuild();
    commit_all(branch);
  }

  ProcessResult gates(const std::string& mode,
                      std::vector<std::pair<std::string, std::optional<std::string>>> env) const {
    ProcessSpec spec;
    spec.argv = {"bash", kGates.string(), mode};
    spec.cwd = path().string();
    spec.env = {{"PATH", kBuildDir.string() + ":" + std::getenv("PATH")},
                {"BASE", "main"},
                {"BRACKWELL_PR_BODY", std::nullopt},
                {"GITHUB_ACTIONS", std::nullopt},
                {"SARIF_OUT", std::nullopt},
                {"ANNOTATE", std::nullopt},
                {"WAIVER_AS_OF", "2026-06-01"},
                {"NO_COLOR", "1"}};
    spec.env.insert(spec.env.end(), env.begin(), env.end());
    auto result = run_process(spec);
    EXPECT_TRUE(result) << result.error();
    return result ? *result : ProcessResult{};
  }
};

struct PullRequestCase {
  std::string name;
  bool edit_spec;
  std::optional<std::string> body;
  std::string as_of;
  int exit_status;
  std::string shown;  // a line fragment of the output
};

TEST(CiRecipe, PullRequestGatesFailPassOrAreWaived) {
  const std::string waiver =
      "Free shipping.\nSpec-Drift-Waiver: the price rule is unchanged\n"
      "Spec-Drift-Waiver-Until: 2026-12-31\n";
  const std::vector<PullRequestCase> cases = {
      {"drift", false, std::nullopt, "2026-06-01", 1, "C-001 'crates/shop/src/pricing.rs'"},
      {"authored", true, std::nullopt, "2026-06-01", 0, "OK: 2 path(s) checked, no drift"},
      {"waived", false, waiver, "2026-06-01", 0, "1 violation(s): 0 not waived"},
      {"expired", false, waiver, "2027-01-01", 1, "expired: as of 2027-01-01, after 2026-12-31"},
  };
  for (const PullRequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    CiRepo repo;
    repo.change_total(c.name, c.edit_spec);
    ProcessResult result =
        repo.gates("pull-request", {{"BRACKWELL_PR_BODY", c.body}, {"WAIVER_AS_OF", c.as_of}});
    EXPECT_EQ(result.exit_status, c.exit_status) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.shown), std::string::npos)
        << result.out << result.err;
    // delta reports every class of the change, whatever the verdict.
    EXPECT_NE(result.out.find("implementation"), std::string::npos) << result.out;
  }
}

// A stand-in for brackwell that notes each verb it is asked for, then runs
// the real program.
void write_counting_brackwell(const GitRepo& repo) {
  repo.write("counting-brackwell", "#!/bin/sh\necho \"$*\" >> \"$0.log\"\nexec \"" +
                                       (kBuildDir / "brackwell").string() + "\" \"$@\"\n");
  fs::permissions(repo.path() / "counting-brackwell", fs::perms::owner_all);
}

std::vector<std::string> couple_runs(const GitRepo& repo) {
  std::ifstream in(repo.path() / "counting-brackwell.log");
  std::vector<std::string> runs;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("couple ")) runs.push_back(line);
  return runs;
}

struct OneRunCase {
  std::string name;
  std::string mode;
  std::optional<std::string> body;
  int exit_status;
  std::vector<std::string> warned;  // fragments of stderr's warnings, one a check not evaluated
};

// Whatever the mode and the verdict, couple runs once, with --json, and the
// gate's status, summary and warnings come from that run. A check that was
// not evaluated leaves the waiver effective, so the reader is warned.
TEST(CiRecipe, CoupleRunsOnceAndWarnsOfEveryCheckNotEvaluated) {
  const std::vector<OneRunCase> cases = {
      {"drift", "pull-request", std::nullopt, 1, {}},
      {"typo-since",
       "pull-request",
       "Spec-Drift-Waiver: copy fix\nSpec-Drift-Waiver-Since: abcd\n",
       0,
       {"its ancestry check (-Since: abcd) was not evaluated (no input supplied)"}},
      {"two-unevaluated",
       "pull-request",
       "Spec-Drift-Waiver: copy fix\nSpec-Drift-Waiver-Since: abcd\n"
       "Spec-Drift-Waiver-Max-Uses: 2\nSpec-Drift-Waiver-Until: 2026-12-31\n",
       0,
       {"(-Since: abcd) was not evaluated", "its uses check (-Max-Uses: 2) was not evaluated"}},
      {"refused-but-unevaluated",
       "pull-request",
       "Spec-Drift-Waiver: copy fix\nSpec-Drift-Waiver-Since: abcd\n"
       "Spec-Drift-Waiver-Until: 2026-01-01\n",
       1,
       {"(-Since: abcd) was not evaluated"}},
      {"hook", "pre-commit", std::nullopt, 1, {}},
  };
  for (const OneRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    CiRepo repo;
    write_counting_brackwell(repo);
    repo.change_total(c.name, false);
    ProcessResult result =
        repo.gates(c.mode, {{"BRACKWELL_PR_BODY", c.body},
                            {"BRACKWELL", (repo.path() / "counting-brackwell").string()}});
    EXPECT_EQ(result.exit_status, c.exit_status) << result.out << result.err;
    const std::vector<std::string> runs = couple_runs(repo);
    ASSERT_EQ(runs.size(), 1u) << result.out << result.err;
    EXPECT_TRUE(runs[0].ends_with(" --json")) << runs[0];
    EXPECT_NE(result.out.find("C-001 'crates/shop/src/pricing.rs'"), std::string::npos)
        << result.out;
    size_t warnings = 0;
    for (size_t at = result.err.find("warning:"); at != std::string::npos;
         at = result.err.find("warning:", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, c.warned.size()) << result.err;
    for (const std::string& fragment : c.warned)
      EXPECT_NE(result.err.find(fragment), std::string::npos) << result.err;
    // The warnings are for stderr alone: the summary stays the verdict's.
    EXPECT_EQ(result.out.find("warning:"), std::string::npos) << result.out;
  }
}

// The waiver's reason is the pull request's text: a carriage return or an
// escape inside it must not start a line of its own in the log (where a
// runner would read `::warning::` as a command) nor colour it.
TEST(CiRecipe, TheSummaryAndWarningsEscapeThePullRequestText) {
  CiRepo repo;
  repo.change_total("hostile", false);
  ProcessResult result =
      repo.gates("pull-request", {{"BRACKWELL_PR_BODY",
                                   "Spec-Drift-Waiver: fine\r::warning::owned "
                                   "\x1b[31mred\u202e\nSpec-Drift-Waiver-Max-Uses: 2\n"}});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  const std::string shown = "fine\\u{d}::warning::owned \\u{1b}[31mred\\u{202e}";
  EXPECT_NE(result.out.find(shown), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(shown), std::string::npos) << result.err;
  for (const std::string* text : {&result.out, &result.err}) {
    EXPECT_EQ(text->find('\r'), std::string::npos);
    EXPECT_EQ(text->find('\x1b'), std::string::npos);
    EXPECT_EQ(text->find("\u202e"), std::string::npos);
  }
}

// A verdict that is an error (the index stale at the head) fails the gate
// with the error's own words, from the same one run.
TEST(CiRecipe, AnErrorVerdictFailsTheGateWithItsMessage) {
  CiRepo repo;
  write_counting_brackwell(repo);
  repo.git({"checkout", "-q", "-b", "stale", "main"});
  repo.write("crates/shop/src/pricing.rs", changed_pricing_code());
  repo.commit_all("no index");
  ProcessResult result =
      repo.gates("pull-request", {{"BRACKWELL", (repo.path() / "counting-brackwell").string()}});
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("brackwell couple: index is stale"), std::string::npos) << result.out;
  EXPECT_EQ(couple_runs(repo).size(), 1u);
}

// The recipe as a newcomer adds it: the three files copied into .github/ of a
// repository of its own, indexed and committed with it, leave the index
// fresh, and the copied script and hook pass a change from where they lie.
TEST(CiRecipe, ACopyOfTheRecipeInItsOwnRepositoryPassesFromItsOwnPlace) {
  CiRepo repo;
  const fs::path recipe = source_dir() / "examples" / "ci";
  fs::create_directories(repo.path() / ".github" / "workflows");
  fs::copy_file(recipe / "brackwell-gates", repo.path() / ".github" / "brackwell-gates");
  fs::copy_file(recipe / "pre-commit", repo.path() / ".github" / "pre-commit");
  fs::copy_file(recipe / "github-actions.yml",
                repo.path() / ".github" / "workflows" / "brackwell.yml");
  // Before `index`, the new workflow is an input the committed index lacks.
  EXPECT_EQ(run_in_repo(repo, {"check"}).status, 1);
  repo.rebuild();
  repo.commit_all("the CI recipe");
  EXPECT_EQ(run_in_repo(repo, {"check"}).status, 0);

  repo.change_total("authored", true);
  ProcessSpec spec;
  spec.argv = {"bash", ".github/brackwell-gates", "pull-request"};
  spec.cwd = repo.path().string();
  spec.env = {{"PATH", kBuildDir.string() + ":" + std::getenv("PATH")},
              {"BASE", "main"},
              {"BRACKWELL_PR_BODY", std::nullopt},
              {"GITHUB_ACTIONS", std::nullopt},
              {"SARIF_OUT", std::nullopt},
              {"ANNOTATE", std::nullopt},
              {"NO_COLOR", "1"}};
  auto gates = run_process(spec);
  ASSERT_TRUE(gates) << gates.error();
  EXPECT_EQ(gates->exit_status, 0) << gates->out << gates->err;
  EXPECT_NE(gates->out.find("no drift"), std::string::npos) << gates->out;

  // The hook, linked as the page says, runs the script beside its target: a
  // commit of owned code without its spec is stopped.
  fs::create_symlink("../../.github/pre-commit", repo.path() / ".git" / "hooks" / "pre-commit");
  repo.git({"checkout", "-q", "-b", "hook", "main"});
  repo.write("crates/shop/src/pricing.rs", changed_pricing_code());
  EXPECT_EQ(run_in_repo(repo, {"index"}).status, 0);
  spec.argv = {"git", "commit", "-q", "-a", "-m", "sum of u64"};
  spec.env.insert(spec.env.end(), {{"GIT_AUTHOR_NAME", "You"},
                                   {"GIT_AUTHOR_EMAIL", "you@example.invalid"},
                                   {"GIT_COMMITTER_NAME", "You"},
                                   {"GIT_COMMITTER_EMAIL", "you@example.invalid"}});
  auto refused = run_process(spec);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->exit_status, 1) << refused->out << refused->err;
  EXPECT_NE((refused->out + refused->err).find("C-001"), std::string::npos) << refused->err;
}

TEST(CiRecipe, ABaseMissingFromTheCloneSaysToFetchTheHistory) {
  CiRepo repo;
  ProcessResult result = repo.gates("pull-request", {{"BASE", "origin/main"}});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("fetch-depth: 0"), std::string::npos) << result.err;
}

TEST(CiRecipe, PreCommitJudgesTheWorkingTree) {
  CiRepo repo;
  repo.git({"checkout", "-q", "-b", "work"});
  // Not staged, nor committed: the hook judges the files on disk.
  repo.write("crates/shop/src/pricing.rs", changed_pricing_code());
  EXPECT_EQ(run_in_repo(repo, {"index"}).status, 0);
  ProcessResult unauthored = repo.gates("pre-commit", {});
  EXPECT_EQ(unauthored.exit_status, 1) << unauthored.out << unauthored.err;
  EXPECT_NE((unauthored.out + unauthored.err).find("C-001"), std::string::npos) << unauthored.out;

  repo.write("specs/001-pricing/spec.md",
             std::string(kPricingSpec) + "\nThe sum is of u64 prices.\n");
  repo.rebuild();
  ProcessResult authored = repo.gates("pre-commit", {});
  EXPECT_EQ(authored.exit_status, 0) << authored.out << authored.err;
}

// Whether this tree's brackwell-report turns a passing couple verdict into a log.
bool sarif_works() {
  if (!fs::exists(kBuildDir / "brackwell-report")) return false;
  TempDir dir;
  dir.write(
      "verdict.json",
      R"({"exitCode":0,"outcome":"ok","report":{"checkedPaths":0,"violations":[]},)"
      R"("schemaVersion":"1.1.0","summary":"couple: ok","tool":"brackwell","verb":"couple"})");
  ProcessSpec spec;
  spec.argv = {(kBuildDir / "brackwell-report").string(), "sarif",
               (dir.path() / "verdict.json").string()};
  auto result = run_process(spec);
  return result && result->exit_status == 0 && result->out.find("2.1.0") != std::string::npos;
}

TEST(CiRecipe, ForkPullRequestsGetAnAnnotationPerViolation) {
  if (!sarif_works()) GTEST_SKIP() << "brackwell-report sarif is not built in this tree";
  CiRepo repo;
  repo.change_total("drift", false);
  const fs::path sarif = repo.path() / "out.sarif";
  ProcessResult result =
      repo.gates("pull-request", {{"ANNOTATE", "1"}, {"SARIF_OUT", sarif.string()}});
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("::error file=crates/shop/src/pricing.rs,line="), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("title=C-001::"), std::string::npos) << result.out;
  EXPECT_TRUE(fs::exists(sarif));
}

// The annotations come from the SARIF whatever produced it: a stand-in for
// brackwell-report prints a result with a region, one without, and one a
// waiver suppressed, with text that the workflow commands must escape.
TEST(CiRecipe, AnnotationsAreEscapedAndSkipSuppressedResults) {
  CiRepo repo;
  repo.change_total("drift", false);
  repo.write(
      "fake-report",
      "#!/bin/sh\ncat <<'EOF'\n"
      R"({"version":"2.1.0","runs":[{"results":[)"
      R"({"ruleId":"C-001","message":{"text":"100% drift\nin a, b"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"crates/shop/src/pricing.rs"},"region":{"startLine":2,"endLine":4}}}]},)"
      R"({"ruleId":"V-014","message":{"text":"cycle"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"specs/a,b:c/spec.md"}}}]},)"
      R"({"ruleId":"C-001","message":{"text":"waived"},"suppressions":[{"kind":"external"}]}]}]})"
      "\nEOF\n");
  fs::permissions(repo.path() / "fake-report", fs::perms::owner_all);
  ProcessResult result =
      repo.gates("pull-request",
                 {{"ANNOTATE", "1"}, {"BRACKWELL_REPORT", (repo.path() / "fake-report").string()}});
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
  EXPECT_NE(result.out.find(
                "::error file=crates/shop/src/pricing.rs,line=2,endLine=4,title=C-001::100%25 "
                "drift%0Ain a, b\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("::error file=specs/a%2Cb%3Ac/spec.md,title=V-014::cycle\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("::waived"), std::string::npos) << result.out;
}

std::string read_source(const std::string& relative) {
  std::ifstream in(source_dir() / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of each `run:` step, inline or as a block below it.
std::vector<std::string> run_lines(const std::string& workflow) {
  std::vector<std::string> lines;
  std::istringstream in(workflow);
  std::string line;
  size_t block_indent = std::string::npos;
  while (std::getline(in, line)) {
    const size_t indent = line.find_first_not_of(' ');
    if (block_indent != std::string::npos) {
      if (indent != std::string::npos && indent <= block_indent) {
        block_indent = std::string::npos;
      } else {
        lines.push_back(line);
        continue;
      }
    }
    if (indent == std::string::npos) continue;
    std::string rest = line.substr(indent);
    if (rest.starts_with("- ")) rest = rest.substr(2);
    if (!rest.starts_with("run:")) continue;
    std::string value = rest.substr(4);
    if (value.find_first_not_of(' ') != std::string::npos && value.find('|') == std::string::npos) {
      lines.push_back(value);
    } else {
      block_indent = indent;
    }
  }
  return lines;
}

TEST(CiRecipe, TheWorkflowPassesOutsideValuesThroughTheEnvironmentOnly) {
  const std::string workflow = read_source("examples/ci/github-actions.yml");
  const std::vector<std::string> lines = run_lines(workflow);
  ASSERT_GT(lines.size(), 5u);
  bool runs_the_gates = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("${{"), std::string::npos) << "an expression in a run: line: " << line;
    runs_the_gates =
        runs_the_gates || line.find("brackwell-gates pull-request") != std::string::npos;
  }
  EXPECT_TRUE(runs_the_gates);
  EXPECT_NE(workflow.find("fetch-depth: 0"), std::string::npos);
  EXPECT_NE(workflow.find("BRACKWELL_PR_BODY: ${{ github.event.pull_request.body }}"),
            std::string::npos);
  EXPECT_NE(workflow.find("container: debian:"), std::string::npos);
  EXPECT_NE(workflow.find("actions/cache@"), std::string::npos);
}

}  // namespace
}  // namespace brackwell::testing
