// Characters that reorder a line (the bidirectional controls) or break it
// (U+2028, U+2029) reach no text answer raw, from a spec, a file name, the
// configuration or the command line; --json keeps them as JSON allows.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"
#include "tests/support/terminal_text.h"

namespace brackwell::testing {
namespace {

// An override that shows "exe.txt" as "txt.exe", in a claimed file's name.
const std::string kReversedFile = "crates/core/src/gnp\u202e.rs";
const std::string kReversedFileShown = "crates/core/src/gnp\\u{202e}.rs";

const Files kReorderingCorpus = {
    {"brackwell.toml", "[coupling]\nwaiver_keyword = \"Waiver\\u2067:\"\n"},
    {"Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n"},
    {"crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
    {"crates/core/src/lib.rs", "pub fn f() {}\n"},
    {kReversedFile, "pub fn g() {}\n"},
    {"specs/001-alpha/spec.md",
     index_spec("001-alpha", "establishes:\n  - \"" + kReversedFile + "\"\n")},
    {"specs/002-beta/spec.md",
     "---\nid: 002-beta\ntitle: \"Beta \\u202Edesrever\\u202C end\"\nstatus: draft\n"
     "created: 2026-01-02\nsummary: \"One\\u2028two\\u2029three \\u2066iso\\u2069 "
     "\\u200E\\u200F\\u061C\"\n---\n# Beta\n\n## Scope\n\nText.\n"},
};

class LineBreakingCharactersE2e : public RepoTest {
 protected:
  // A fatal failure here keeps the test body from running, so no answer is judged on a corpus that
  // failed to compile or index.
  void SetUp() override {
    write(kReorderingCorpus);
    ASSERT_EQ(run({"compile"}).status, 0);
    CliOutput indexed = run({"index"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    repo.commit_all("corpus");
  }
};

TEST_F(LineBreakingCharactersE2e, NoTextAnswerHoldsThemRaw) {
  struct Answer {
    std::vector<std::string> args;
    std::string shown;
  };
  // The last two rows are refused, and their error message must escape the offending argument it
  // quotes.
  const std::vector<Answer> answers = {
      {{"registry", "list"}, "Beta \\u{202e}desrever\\u{202c} end"},
      {{"registry", "show", "002"},
       "One\\u{2028}two\\u{2029}three \\u{2066}iso\\u{2069} \\u{200e}\\u{200f}\\u{61c}"},
      {{"registry", "plan", "--next"}, "Beta \\u{202e}desrever\\u{202c} end"},
      {{"index", "owner", kReversedFile}, kReversedFileShown},
      {{"config", "show"}, "waiver_keyword = \"Waiver\\u{2067}:\""},
      {{"registry", "sh\u202eow"}, "unrecognized subcommand 'sh\\u{202e}ow'"},
      {{"index", "owner", "/abs\u2028olute"}, "'/abs\\u{2028}olute' is an absolute path"},
  };
  for (const Answer& answer : answers) {
    // The status is left unchecked because the rows mix successful answers with refusals.
    const CliOutput out = run(answer.args);
    const std::string label = ::testing::PrintToString(answer.args);
    if (auto at = first_raw_control(out.out))
      ADD_FAILURE() << label << ": raw on stdout at " << *at << ":\n" << out.out;
    if (auto at = first_raw_control(out.err))
      ADD_FAILURE() << label << ": raw on stderr at " << *at << ":\n" << out.err;
    // The streams are joined so that a row need not say which of them carries its text.
    EXPECT_NE((out.out + out.err).find(answer.shown), std::string::npos) << label << "\n"
                                                                         << out.out << out.err;
  }
}

TEST_F(LineBreakingCharactersE2e, JsonKeepsThemAsTheyAre) {
  CliOutput show = run({"registry", "show", "002", "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("Beta \u202edesrever\u202c end"), std::string::npos) << show.out;
  EXPECT_EQ(nlohmann::json::parse(show.out)["summary"],
            "One\u2028two\u2029three \u2066iso\u2069 \u200e\u200f\u061c");
}

}  // namespace
}  // namespace brackwell::testing
