// Texts that carry control characters (in the frontmatter, a body heading,
// the configuration and file names) run through every text answer: none
// reaches standard output or standard error raw, and --json writes them by
// JSON's rules, unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"
#include "tests/support/terminal_text.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

// ESC, a tab and DEL in one file name, which the file system allows.
const std::string kOddFile = "crates/core/src/odd\x1b[2K\tname\x7f.rs";
const std::string kOddFileShown = "crates/core/src/odd\\u{1b}[2K\\u{9}name\\u{7f}.rs";
const std::string kTitle = "Balance\x1b[2K report\r\a\x7f\xc2\x9b";

// The offset of the first raw control character (or one that reorders or
// breaks a line); the tab is allowed where the tool lays out with it.
std::optional<size_t> raw_control(std::string_view text, bool tabs = false) {
  return first_raw_control(text, tabs);
}

// YAML's double-quoted escapes put the controls into the frontmatter; the
// heading of 001 carries a raw ESC.
const Files kCorpus = {
    {"brackwell.toml",
     "[layout]\nderived_dir = \".der\\u001bived\"\n\n"
     "[branding]\nindexer_id = \"idx\\u001b[2K\"\n\n"
     "[coupling]\nwaiver_keyword = \"Waiver\\u001b[2K\"\nbypass_prefixes = [\"docs\\u001b/\"]\n\n"
     "[provenance.uri_schemes]\n\"sch\\u001b\" = \"https://x\\u009b/\"\n"},
    {"Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n"},
    {"crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
    {"crates/core/src/lib.rs", "pub mod entry;\n"},
    {"crates/core/src/entry.rs", "pub struct Entry;\n"},
    {kOddFile, "pub fn x() {}\n"},
    {"specs/001-alpha/spec.md",
     "---\nid: 001-alpha\ntitle: \"Balance\\e[2K report\\r\\a\\x7f\\u009b\"\nstatus: approved\n"
     "created: 2026-01-01\nsummary: \"Sum\\e]0;pwned\\a of \\tentries\"\n"
     "intent:\n  goal: \"Goal\\e[1A\"\n  non_goals:\n    - \"Never\\e[31m red\"\n"
     "establishes:\n  - kind: symbol\n    id: core::entry::Entry\n"
     "  - kind: file\n    path: \"crates/core/src/later\\e.rs\"\n    planned: true\n"
     "moves:\n  - {from: \"src/old\\e.rs\", to: \"src/new\\e.rs\", kind: relocated}\n"
     "obligations:\n"
     "  - id: sum\n    kind: requirement\n    text: \"Text\\e[2K\\rforged\"\n"
     "    anchor: sum-section\n"
     "  - id: tests\n    kind: verification\n    text: \"Tests\\e run\"\n"
     "    anchor: verification\n    inputs:\n      - \"input\\e[1m\"\n"
     "traceability:\n  - id: entry-type\n    obligation: 001-alpha#sum\n"
     "    relation: implemented-by\n    target:\n      kind: unit\n      spec: 001-alpha\n"
     "      unit:\n        kind: symbol\n        id: core::entry::Entry\n"
     "---\n# Balance report\n\n## Sum section\n\nText.\n\n## Odd\x1b[2K defect\n\nText.\n\n"
     "## Verification\n\n```verify:cli\nprintf 'a\tb\\n'\n```\n"},
    {"specs/002-beta/spec.md",
     "---\nid: 002-beta\ntitle: \"Beta\\e[5m blink\"\nstatus: draft\ncreated: 2026-01-02\n"
     "summary: \"Second\\x9b spec\"\ndepends_on:\n  - \"001\"\n"
     "impacts:\n  - obligation: 001-alpha#sum\n    nature: informs\n    note: \"Note\\e[2K\"\n"
     "conflicts:\n  - obligation: 001-alpha#sum\n    reason: \"Reason\\e[2K\"\n"
     "    resolution: unresolved\n"
     "interface_references:\n  - corpus: other\n    spec: 001-x\n"
     "    digest: \"sha256:0000000000000000000000000000000000000000000000000000000000000000\"\n"
     "    obtained: 2026-01-01\n    sections:\n      - anchor: \"sc\\eope\"\n"
     "        digest: "
     "\"sha256:0000000000000000000000000000000000000000000000000000000000000000\"\n"
     "---\n# Beta\n\n## Scope\n\nText.\n"},
};

struct TextAnswer {
  std::vector<std::string> args;
  std::string shown;  // the escaped text that proves the hostile one reached the answer
  bool tabs = false;  // the tool's own layout holds tabs
};

class ControlCharactersE2e : public RepoTest {
 protected:
  TempDir outside;  // request documents and the exported corpus

  void SetUp() override {
    write(kCorpus);
    ASSERT_EQ(run({"compile"}).status, 0);
    CliOutput indexed = run({"index"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    repo.commit_all("corpus");
    repo.write("docs/n\x1bote.md", "See spec 002.\n");
    repo.commit_all("note");
    outside.write("other/specs/001-x/spec.md", index_spec("001-x", ""));
    outside.write("remove.yaml", "remove:\n  - spec: 002-beta\n    answered_by: 001-alpha\n");
    outside.write("closure.json", R"({"specs":["001-alpha"],"obligations":["001-alpha#sum"]})");
    outside.write(
        "scope.json",
        R"({"ownSpec": "001", "mutable": ["crates/core/src/odd\u001b[2K\tname\u007f.rs"]})");
  }

  std::string outside_path(const std::string& name) const {
    return (outside.path() / name).string();
  }

  // Runs each answer's command in turn. Neighbours with the same command
  // line share one run: nothing between them changes the repository.
  void expect_escaped(const std::vector<TextAnswer>& answers) const {
    CliOutput out;
    for (size_t i = 0; i < answers.size(); ++i) {
      if (i == 0 || answers[i].args != answers[i - 1].args) out = run(answers[i].args);
      expect_escaped(answers[i], out);
    }
  }

  void expect_escaped(const TextAnswer& answer, const CliOutput& out) const {
    const std::string label = ::testing::PrintToString(answer.args);
    EXPECT_NE(out.status, 4) << label << "\n" << out.err;
    if (auto at = raw_control(out.out, answer.tabs))
      ADD_FAILURE() << label << ": raw control on stdout at " << *at << ":\n" << out.out;
    if (auto at = raw_control(out.err))
      ADD_FAILURE() << label << ": raw control on stderr at " << *at << ":\n" << out.err;
    EXPECT_NE((out.out + out.err).find(answer.shown), std::string::npos) << label << "\n"
                                                                         << out.out << out.err;
  }
};

TEST_F(ControlCharactersE2e, EveryTextAnswerOfAValidCorpus) {
  const std::vector<TextAnswer> answers = {
      {{"registry", "list"},
       "001-alpha  approved     Balance\\u{1b}[2K report\\u{d}\\u{7}\\u{7f}\\u{9b}"},
      {{"registry", "list", "--ids-only"}, "002-beta"},
      {{"registry", "show", "001"}, "summary: Sum\\u{1b}]0;pwned\\u{7} of \\u{9}entries"},
      {{"registry", "show", "001"}, "  not:   Never\\u{1b}[31m red"},
      {{"registry", "status-report"}, "total:      2"},
      {{"registry", "relationships", "002"}, "  depends_on: 001-alpha"},
      {{"registry", "obligation", "001-alpha#sum"}, "text:    Text\\u{1b}[2K\\u{d}forged"},
      {{"registry", "obligation", "001-alpha#tests"}, "input:   input\\u{1b}[1m"},
      {{"registry", "closure", "--request", outside_path("closure.json")}, "digest: "},
      {{"registry", "impacts"}, "conflict  002-beta -> 001-alpha#sum"},
      {{"registry", "traceability"}, "001-alpha#sum implemented-by"},
      {{"registry", "moves"}, "src/old\\u{1b}.rs -> src/new\\u{1b}.rs"},
      {{"registry", "moves", "src/old\x1b.rs"}, "src/new\\u{1b}.rs"},
      {{"registry", "plan"}, "file:crates/core/src/later\\u{1b}.rs"},
      {{"registry", "plan", "--next"}, "002-beta  Beta\\u{1b}[5m blink"},
      {{"index", "render"}, "# idx\\u{1b}[2K codebase index"},
      {{"index", "orphans"}, "  002-beta"},
      {{"index", "owner", kOddFile}, kOddFileShown},
      {{"index", "coverage"}, "  " + kOddFileShown + "\n"},
      {{"index", "check"}, "index is fresh"},
      {{"index"}, ".der\\u{1b}ived/codebase-index"},
      {{"compile"}, ".der\\u{1b}ived/spec-registry/by-spec"},
      {{"compile", "--check"}, "spec-registry is fresh"},
      {{"compile", "--spec", "002"}, "002-beta: valid"},
      {{"check"}, "codebase-index: fresh"},
      {{"lint"}, "has heading 'Odd\\u{1b}[2K defect'"},
      {{"lint"}, "from 'src/old\\u{1b}.rs' to 'src/new\\u{1b}.rs'"},
      {{"config", "show"}, "  sch\\u{1b} = \"https://x\\u{9b}/\""},
      {{"config", "show"}, "  waiver_keyword = \"Waiver\\u{1b}[2K\""},
      // Padded as printed: the escaped prefix is 11 characters of the 30.
      {{"config", "show"}, "    docs\\u{1b}/" + std::string(19, ' ') + "  (brackwell.toml)"},
      {{"interface", "verify", "--export", "other=" + outside_path("other")},
       "  section sc\\u{1b}ope: missing from the cited spec"},
      {{"scope", "evaluate", "--scope", outside_path("scope.json")}, kOddFileShown},
      {{"delta", "--base", "HEAD~1"}, "  docs/n\\u{1b}ote.md"},
      {{"compact", "--plan-file", outside_path("remove.yaml"), "--plan"},
       "    docs/n\\u{1b}ote.md:1 [citation] 002 -> 000"},
      {{"attest"}, ".der\\u{1b}ived/attestation/attestation.json"},
      {{"verify-attestation", "--recompute"}, "recompute: MATCH"},
      {{"verify", "001"}, "verify: 001-alpha: passed (1 command(s))", true},
  };
  expect_escaped(answers);
}

TEST_F(ControlCharactersE2e, JsonAnswersKeepTheTextsAsJsonWritesThem) {
  CliOutput show = run({"registry", "show", "001", "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  // JSON escapes the C0 controls itself and leaves DEL and U+009B as they are.
  EXPECT_NE(show.out.find(R"("title": "Balance\u001b[2K report\r\u0007)"
                          "\x7f\xc2\x9b\""),
            std::string::npos)
      << show.out;
  EXPECT_EQ(json::parse(show.out)["title"], kTitle);
  CliOutput coverage = run({"index", "coverage", "--json"});
  ASSERT_EQ(coverage.status, 0) << coverage.err;
  EXPECT_EQ(json::parse(coverage.out)["unclaimedFiles"][1], kOddFile);
  CliOutput lint = run({"lint", "--json"});
  EXPECT_NE(lint.out.find(R"(has heading 'Odd\u001b[2K defect')"), std::string::npos) << lint.out;
}

TEST_F(ControlCharactersE2e, VerifyShowsItsCommandsAsTheyWillRun) {
  CliOutput plan = run({"verify", "001", "--plan"});
  EXPECT_EQ(plan.out, "printf 'a\tb\\n'\n");
  CliOutput ran = run({"verify", "001"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(ran.out.starts_with("[verify] $ printf 'a\tb\\n'\n")) << ran.out;
  CliOutput json_run = run({"verify", "001", "--json"});
  EXPECT_TRUE(json_run.err.starts_with("[verify] $ printf 'a\tb\\n'\n")) << json_run.err;
}

TEST_F(ControlCharactersE2e, FindingsOfABrokenCorpus) {
  // An id that breaks the id rule, in a directory of the same name, and a
  // claim of a file that is not there.
  const std::string dir = "specs/003-g\x1b[2K";
  repo.write(dir + "/spec.md",
             "---\nid: \"003-g\\e[2K\"\ntitle: G\nstatus: draft\ncreated: 2026-01-01\n"
             "summary: s\n---\n# G\n\n## Scope\n\nText.\n");
  repo.write("specs/004-d/spec.md",
             index_spec("004-d", "establishes:\n  - \"crates/core/src/gone\\e.rs\"\n"));
  repo.commit_all("broken");
  const std::vector<TextAnswer> answers = {
      {{"compile"}, "  V-012 [specs/003-g\\u{1b}[2K/spec.md] id '003-g\\u{1b}[2K' does not match"},
      {{"compile", "--check"}, "id '003-g\\u{1b}[2K'"},
      {{"compile", "--check", "--json"}, "'003-g\\u001b[2K'"},
      {{"lint"}, "[specs/003-g\\u{1b}[2K/spec.md] spec '003-g\\u{1b}[2K'"},
      {{"check"}, "missing by-spec/003-g\\u{1b}[2K.json"},
      {{"index"}, "[crates/core/src/gone\\u{1b}.rs]"},
      {{"index", "diagnostics"}, "[004-d] [crates/core/src/gone\\u{1b}.rs]"},
      {{"index", "check"}, "file unit 'crates/core/src/gone\\u{1b}.rs' does not exist"},
      {{"verify", "003"}, "verify: 003-g\\u{1b}[2K: not-declared"},
      {{"verify", "--affected-by", "HEAD~1", "--plan"}, "003-g\\u{1b}[2K\tchanged-spec", true},
  };
  expect_escaped(answers);
}

}  // namespace
}  // namespace brackwell::testing
