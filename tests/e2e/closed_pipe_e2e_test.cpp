// A reader that closes the pipe early (`brackwell check --json | head -c
// 100`) ends the run with the exit status it would have had read in full:
// a failing verdict or an error never turns into a pass, and a passing run
// stays a pass. Two repositories: one whose committed registry, index and
// attestation are fresh, and one whose last commit edited a spec after them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

class ClosedPipeE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fresh_ = new GitRepo();
    stale_ = new GitRepo();
    for (GitRepo* repo : {fresh_, stale_}) {
      repo->write("specs/001-a/spec.md", index_spec("001-a", ""));
      // A pin on a corpus that no run is given: unverified, a finding.
      repo->write("specs/002-b/spec.md",
                  index_spec("002-b",
                             "interface_references:\n  - corpus: other\n    spec: 001-x\n"
                             "    digest: sha256:" +
                                 std::string(64, '0') + "\n    obtained: 2026-01-01\n"));
      for (const char* verb : {"compile", "index", "attest"})
        ASSERT_EQ(run_in_repo(*repo, {verb}).status, 0) << verb;
      repo->commit_all("base");
    }
    stale_->write("specs/001-a/spec.md", index_spec("001-a", "") + "\nMore.\n");
    stale_->commit_all("an edit after the derived trees");
    requests_ = new TempDir();
    requests_->write("gone.json",
                     R"({"closure": {"root": "001-a"}, "consumerSchemaVersion": "1.0.0",
                         "members": [{"selector": {"kind": "file", "path": "gone.txt"},
                                      "requirement": "required"}]})");
  }
  static void TearDownTestSuite() {
    delete fresh_;
    delete stale_;
    delete requests_;
  }

  static GitRepo* fresh_;
  static GitRepo* stale_;
  static TempDir* requests_;
};

GitRepo* ClosedPipeE2e::fresh_ = nullptr;
GitRepo* ClosedPipeE2e::stale_ = nullptr;
TempDir* ClosedPipeE2e::requests_ = nullptr;

TEST_F(ClosedPipeE2e, ExitsWithTheOutcomeOfTheRunReadInFull) {
  struct Case {
    const GitRepo* repo;
    std::vector<std::string> args;
    int status;
    std::string says;  // in the full run's output, so that the case is the one meant
  };
  const std::string gone = (requests_->path() / "gone.json").string();
  const std::vector<Case> cases = {
      // Report verdicts of a finding.
      {stale_, {"check", "--json"}, 1, R"("fresh": false)"},
      {stale_, {"compile", "--check", "--json"}, 1, R"("verb": "compile.check")"},
      {stale_, {"index", "check", "--json"}, 1, R"("verb": "index.check")"},
      {stale_, {"verify-attestation", "--recompute", "--json"}, 1, "contentMismatch"},
      {fresh_,
       {"context", "packet", "--request", gone, "--repository", "r", "--json"},
       1,
       "incomplete; a required member is omitted"},
      // A read document of a finding.
      {fresh_, {"interface", "verify", "--json"}, 1, R"("unverified": 1)"},
      // Error verdicts.
      {stale_, {"interface", "verify", "--json"}, 1, R"("kind": "stale")"},
      {stale_, {"couple", "--base", "main", "--json"}, 1, R"("kind": "stale")"},
      {stale_, {"couple", "--base", "nosuch", "--json"}, 4, "bad revision 'nosuch...HEAD'"},
      // Text whose first line on stdout comes before the outcome's.
      {fresh_, {"interface", "verify"}, 1, "unverified  002-b -> other:001-x"},
      {fresh_, {"lint", "--fail-on-warn"}, 1, "lint: 0 error(s), 2 warning(s)"},
      {fresh_,
       {"verify-attestation", "--recompute", "--signature", "--public-key", gone + ".key"},
       4,
       "read public key"},
      // Passes stay passes.
      {stale_, {"registry", "list"}, 0, "001-a"},
      {fresh_, {"check", "--json"}, 0, R"("fresh": true)"},
      {fresh_, {"check"}, 0, "spec-registry: fresh"},
      {fresh_, {"lint"}, 0, "L-001"},
      {fresh_, {"verify-attestation", "--recompute"}, 0, "recompute: MATCH"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--repo", c.repo->path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string label = c.repo == stale_ ? "(stale)" : "(fresh)";
    for (const std::string& arg : c.args) label += " " + arg;
    CliOutput full = run_brackwell(args);
    EXPECT_EQ(full.status, c.status) << label << "\n" << full.out << full.err;
    EXPECT_NE((full.out + full.err).find(c.says), std::string::npos) << label << "\n"
                                                                     << full.out << full.err;
    std::string err;
    EXPECT_EQ(run_into_closed_pipe(args, err), c.status) << label;
    EXPECT_EQ(err.find("cannot write"), std::string::npos) << label << "\n" << err;
    if (c.args.back() == "--json") {
      EXPECT_EQ(err, "") << label;
    }
  }
}

}  // namespace
}  // namespace brackwell::testing
