/*
 * Checks that compaction refuses a plan whose rewritten corpus would not compile, in the same
 * words with and without `--plan`. The fixture commits four specs and keeps the plan in a
 * directory outside the repository. Both runs use that one tree, so the second relies on the first
 * having changed nothing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

// `extra` goes inside the front matter right before the closing delimiter, so a non-empty value
// must end in a newline.
std::string spec_text(const std::string& id, const std::string& extra, const std::string& body) {
  return "---\nid: " + id + "\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n" + extra +
         "---\n" + body;
}

// 004-d goes to 003-c, which declares no obligation O: 001-a's impact would
// no longer resolve.
class CompactProofE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write(
        "specs/001-a/spec.md",
        spec_text("001-a", "impacts:\n  - obligation: \"004-d#O\"\n    nature: informs\n", ""));
    repo.write("specs/002-b/spec.md", spec_text("002-b", "", ""));
    repo.write("specs/003-c/spec.md", spec_text("003-c", "", ""));
    repo.write("specs/004-d/spec.md",
               spec_text("004-d",
                         "obligations:\n  - id: O\n    kind: requirement\n    text: t\n"
                         "    anchor: rule\n",
                         "## Rule\n\nText.\n"));
    repo.commit_all("corpus");
    plans.write("p.yaml", "remove: [{spec: 004-d, answered_by: 003-c}]\n");
  }
  CliOutput compact(std::vector<std::string> flags = {}) {
    std::vector<std::string> args = {"compact", "--plan-file", (plans.path() / "p.yaml").string()};
    args.insert(args.end(), flags.begin(), flags.end());
    return run_in_repo(repo, args);
  }

  GitRepo repo;
  TempDir plans;
};

TEST_F(CompactProofE2e, AResultThatWouldNotCompileIsRefusedWithAndWithoutPlan) {
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, std::vector<std::string>{"--plan"}}) {
    CliOutput refused = compact(flags);
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_EQ(refused.out, "");
    // Dropping 004-d renumbers 001-a to 000-a and 003-c to 002-c. The impact on 004-d#O is
    // therefore reported under its future names, 000-a pointing at 002-c#O.
    EXPECT_EQ(refused.err,
              "brackwell: config error: compact: the rewritten corpus would not compile: `000-a` "
              "would have V-028 spec '000-a' impact '002-c#O' does not resolve: '002-c' "
              "declares no obligation 'O', through the plan's removal of `004-d` (answered by "
              "`003-c`). Change the plan, or edit the spec first; nothing was written\n");
    // Empty output means no tracked file changed and no new file was left behind.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  }
}

}  // namespace
}  // namespace brackwell::testing
