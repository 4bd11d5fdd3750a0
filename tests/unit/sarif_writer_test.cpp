#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/records/violation_json.h"
#include "report/sarif_rules.h"
#include "report/sarif_writer.h"
#include "tests/support/e2e.h"

namespace brackwell::report {
namespace {

TEST(SarifWriter, PathsBecomeRelativeUriReferences) {
  const struct {
    std::string_view path;
    std::string_view uri;
  } cases[] = {
      {"src/a_b-c.~1.rs", "src/a_b-c.~1.rs"},
      {"docs/a b#c?d%e.md", "docs/a%20b%23c%3Fd%25e.md"},
      {"c:/x", "c%3A/x"},
      {"/etc/passwd", "%2Fetc/passwd"},
      {"//host/x", "%2F/host/x"},
      {"sp\xc3\xa9"
       "c.md",
       "sp%C3%A9c.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_to_uri(c.path), c.uri) << c.path;
}

Violation at(std::string code, std::optional<std::string> path, std::vector<std::string> owners,
             Severity severity = Severity::Error) {
  Violation v = new_violation(code, severity, "m");
  v.path = std::move(path);
  v.owners = std::move(owners);
  return v;
}

std::string uri_of(const Json& result) {
  return result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"];
}

// A finding without a path lies at the one spec of a compile --spec
// verdict, else at its first owner's spec.md, else at brackwell.toml.
TEST(SarifWriter, FindingsWithoutAPathAreStillPlaced) {
  ReadVerdict verdict;
  verdict.verb = "compile.check";
  verdict.findings = {{at("V-003", std::nullopt, {}), {}},
                      {at("V-014", std::nullopt, {"002-b", "001-a"}), {}},
                      {at("V-010", "", {}, Severity::Warning), {}}};
  SarifPlaces places;
  Json results = build_sarif_log(verdict, places)["runs"][0]["results"];
  EXPECT_EQ(uri_of(results[0]), "brackwell.toml");
  EXPECT_EQ(uri_of(results[1]), "brackwell.toml");
  EXPECT_EQ(uri_of(results[2]), "brackwell.toml");

  places.specs_dir = "docs/specs//";
  results = build_sarif_log(verdict, places)["runs"][0]["results"];
  EXPECT_EQ(uri_of(results[1]), "docs/specs/002-b/spec.md");

  // An empty spec path names no file: the owner's spec.md stands in.
  verdict.verb = "compile.spec";
  verdict.spec_path = "";
  results = build_sarif_log(verdict, places)["runs"][0]["results"];
  EXPECT_EQ(uri_of(results[0]), "brackwell.toml");
  EXPECT_EQ(uri_of(results[1]), "docs/specs/002-b/spec.md");

  verdict.spec_path = "docs/specs/003-c/spec.md";
  results = build_sarif_log(verdict, places)["runs"][0]["results"];
  for (const Json& r : results) EXPECT_EQ(uri_of(r), "docs/specs/003-c/spec.md");
}

// Each code is one rule, listed once in code order, which every result
// points back at; a code the system does not raise still gets a line.
TEST(SarifWriter, RulesAreListedOnceAndIndexed) {
  ReadVerdict verdict;
  verdict.verb = "lint";
  verdict.findings = {{at("L-005", "specs/001-a/spec.md", {}, Severity::Info), {}},
                      {at("X-999", "a", {}, Severity::Warning), {}},
                      {at("L-005", "specs/002-b/spec.md", {}, Severity::Info), {}}};
  verdict.stale_detail = "expected aa, actual bb";
  const Json log = build_sarif_log(verdict, {});
  const Json& rules = log["runs"][0]["tool"]["driver"]["rules"];
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0]["id"], "L-005");
  EXPECT_EQ(rules[0]["defaultConfiguration"]["level"], "note");
  EXPECT_EQ(rules[1]["id"], "X-999");
  EXPECT_EQ(rules[1]["shortDescription"]["text"],
            "A finding brackwell reports under the code X-999.");
  EXPECT_EQ(rules[2]["id"], kStaleRegistryRule);
  const Json& results = log["runs"][0]["results"];
  ASSERT_EQ(results.size(), 4u);
  for (const Json& r : results) EXPECT_EQ(rules[r["ruleIndex"].get<size_t>()]["id"], r["ruleId"]);
  EXPECT_EQ(results[3]["message"]["text"],
            "the committed registry is stale: expected aa, actual bb");
}

TEST(SarifRules, EveryDescribedCodeHasOneLine) {
  for (std::string_view code :
       {"C-001", "C-002", "I-003", "L-001", "L-018", "V-001", "V-046", "W-002", "R-001", "S-003"}) {
    auto rule = describe_rule(code);
    ASSERT_TRUE(rule) << code;
    EXPECT_EQ(rule->summary.find('\n'), std::string_view::npos);
    EXPECT_TRUE(rule->summary.ends_with('.')) << code;
  }
  EXPECT_FALSE(describe_rule("V-047"));
  EXPECT_EQ(describe_rule("L-005")->severity, Severity::Info);
  EXPECT_EQ(describe_rule("V-010")->severity, Severity::Warning);
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every code the sources raise is described, each with its meaning and
// what to do, and the committed docs/rules.md is the table's own text.
TEST(SarifRules, TheTableCoversEveryRaisedCodeAndWritesTheDocs) {
  // Every quoted "X-000" of the sources, X one of the finding letters.
  std::set<std::string> raised;
  const std::string_view letters = "CILRSVW";
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (const char* dir : {"core", "cli"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(testing::source_dir() / dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = file_text(entry.path());
      for (size_t at = text.find('"'); at != std::string::npos && at + 6 < text.size();
           at = text.find('"', at + 1)) {
        const std::string_view code = std::string_view(text).substr(at + 1, 5);
        if (letters.find(code[0]) != std::string_view::npos && code[1] == '-' && digit(code[2]) &&
            digit(code[3]) && digit(code[4]) && text[at + 6] == '"')
          raised.emplace(code);
      }
    }
  }
  ASSERT_GT(raised.size(), 80u);
  for (const std::string& code : raised) EXPECT_TRUE(describe_rule(code)) << code;
  for (const RuleDescription& rule : all_rules()) {
    EXPECT_TRUE(raised.contains(std::string(rule.code)) || rule.code == kStaleRegistryRule)
        << rule.code << " is described but never raised";
    EXPECT_FALSE(rule.meaning.empty()) << rule.code;
    EXPECT_FALSE(rule.remedy.empty()) << rule.code;
    EXPECT_TRUE(rule.remedy.ends_with('.')) << rule.code;
    // Inline code must open and close, or the help's markdown runs on.
    EXPECT_EQ(std::count(rule.meaning.begin(), rule.meaning.end(), '`') % 2, 0) << rule.code;
    EXPECT_EQ(std::count(rule.remedy.begin(), rule.remedy.end(), '`') % 2, 0) << rule.code;
  }
  EXPECT_TRUE(describe_rule(kStaleRegistryRule));
  EXPECT_EQ(file_text(testing::source_dir() / "docs/rules.md"), render_rules_markdown())
      << "docs/rules.md is out of date: run `brackwell-docgen --rules docs/rules.md`";
  for (const RuleDescription& rule : all_rules())
    EXPECT_NE(render_rules_markdown().find("\n### " + std::string(rule.code) + "\n"),
              std::string::npos)
        << rule.code;
}

// Each rule carries its meaning and help in both forms, and a link when a
// template is given; a code without a description still says so.
TEST(SarifRules, RulesCarryHelpAndTheirLink) {
  ReadVerdict verdict;
  verdict.verb = "lint";
  verdict.findings = {{at("L-006", "specs/001-a/spec.md", {}), {}},
                      {at("Q-001", "a", {}, Severity::Warning), {}}};
  SarifPlaces places;
  places.rules_url = "https://forge.example/r/blob/main/docs/rules.md?c={rule}#{anchor}";
  const Json rules = build_sarif_log(verdict, places)["runs"][0]["tool"]["driver"]["rules"];
  ASSERT_EQ(rules.size(), 2u);
  const Json& l006 = rules[0];
  EXPECT_EQ(l006["helpUri"], "https://forge.example/r/blob/main/docs/rules.md?c=L-006#l-006");
  EXPECT_EQ(l006["fullDescription"]["text"].get<std::string>().find('`'), std::string::npos);
  EXPECT_NE(l006["fullDescription"]["text"].get<std::string>().find("layout] state_dir"),
            std::string::npos);
  EXPECT_EQ(l006["help"]["markdown"], rule_help_markdown(*describe_rule("L-006")));
  EXPECT_EQ(l006["help"]["text"], markdown_to_text(rule_help_markdown(*describe_rule("L-006"))));
  EXPECT_TRUE(l006["help"]["text"].get<std::string>().starts_with("What it means. "));
  EXPECT_EQ(markdown_to_text("**a** `b` *c*"), "a b *c*");
  EXPECT_NE(rules[1]["help"]["text"].get<std::string>().find("no description of the code"),
            std::string::npos);
  EXPECT_EQ(rules[1]["defaultConfiguration"]["level"], "warning");
  places.rules_url.reset();
  EXPECT_FALSE(build_sarif_log(verdict, places)["runs"][0]["tool"]["driver"]["rules"][0].contains(
      "helpUri"));
}

std::vector<std::string> fingerprints(const Json& log) {
  std::vector<std::string> out;
  for (const Json& result : log["runs"][0]["results"])
    out.push_back(result["partialFingerprints"][kFingerprintKey].get<std::string>());
  return out;
}

// A fingerprint follows what the finding is about, not where it sits or
// how the lines are spaced: the rule, the path, the owners in any order
// and the head's text of its lines.
TEST(SarifFingerprints, TakenOverRulePathOwnersAndTheLinesText) {
  const std::string base = fingerprint_of({"C-001", "src/a.rs", {"001-a", "002-b"}, "fn a() {}"});
  EXPECT_EQ(base.size(), 64u);
  const struct {
    std::string name;
    FingerprintInput input;
    bool same;
  } cases[] = {
      {"owners in another order", {"C-001", "src/a.rs", {"002-b", "001-a"}, "fn a() {}"}, true},
      {"white space re-run", {"C-001", "src/a.rs", {"001-a", "002-b"}, "fn  a()\t{}"}, true},
      {"another line end", {"C-001", "src/a.rs", {"001-a", "002-b"}, "fn a()\r\n{}"}, true},
      {"other text", {"C-001", "src/a.rs", {"001-a", "002-b"}, "fn b() {}"}, false},
      {"no space at all", {"C-001", "src/a.rs", {"001-a", "002-b"}, "fna(){}"}, false},
      {"another rule", {"C-002", "src/a.rs", {"001-a", "002-b"}, "fn a() {}"}, false},
      {"another path", {"C-001", "src/b.rs", {"001-a", "002-b"}, "fn a() {}"}, false},
      {"one owner fewer", {"C-001", "src/a.rs", {"001-a"}, "fn a() {}"}, false},
      // Fields are length-prefixed: moving bytes between them changes it.
      {"owner bytes moved", {"C-001", "src/a.rs", {"001-a002-b"}, "fn a() {}"}, false},
      {"path into rule", {"C-001src/a.rs", "", {"001-a", "002-b"}, "fn a() {}"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(fingerprint_of(c.input) == base, c.same) << c.name;
  EXPECT_EQ(collapse_white_space(" a \n\n\tb  "), " a b ");
}

// Identical fingerprints in one file count up in the order of their lines;
// a result without lines hashes no text; a file's text comes from the head.
TEST(SarifFingerprints, IdenticalOnesGetAnOrdinalInFileOrder) {
  ReadVerdict verdict;
  verdict.verb = "couple";
  verdict.exit_code = 1;
  verdict.findings = {{at("C-001", "src/a.rs", {"001-a"}), {}},
                      {at("C-001", "src/b.rs", {"001-a"}), {}},
                      {at("C-001", "src/gone.rs", {"001-a"}), {}}};
  SarifPlaces places;
  places.regions["src/a.rs"] = {{{5, 5}, std::nullopt}, {{2, 2}, std::nullopt}};
  places.regions["src/b.rs"] = {{{1, 1}, std::nullopt}};
  places.head_texts["src/a.rs"] = "x\n  same\nz\ny\n same \n";
  places.head_texts["src/b.rs"] = "other\n";
  const Json log = build_sarif_log(verdict, places);
  const std::string a = fingerprint_of({"C-001", "src/a.rs", {"001-a"}, " same \n  same"});
  const std::string b = fingerprint_of({"C-001", "src/b.rs", {"001-a"}, "other"});
  const std::string gone = fingerprint_of({"C-001", "src/gone.rs", {"001-a"}, ""});
  EXPECT_EQ(fingerprints(log), (std::vector<std::string>{a + ":1", b + ":1", gone + ":1"}));

  // Two lint findings of one code at one spec.md, no lines: the first in
  // verdict order is 1, the next 2; another file counts on its own.
  verdict.verb = "lint";
  verdict.exit_code = 0;
  verdict.findings = {{at("L-004", "specs/001-a/spec.md", {}, Severity::Warning), {}},
                      {at("L-004", "specs/002-b/spec.md", {}, Severity::Warning), {}},
                      {at("L-004", "specs/001-a/spec.md", {}, Severity::Warning), {}}};
  const std::vector<std::string> lint = fingerprints(build_sarif_log(verdict, {}));
  const std::string l = fingerprint_of({"L-004", "specs/001-a/spec.md", {}, ""});
  EXPECT_EQ(lint[0], l + ":1");
  EXPECT_EQ(lint[2], l + ":2");
  EXPECT_TRUE(lint[1].ends_with(":1"));
}

}  // namespace
}  // namespace brackwell::report
