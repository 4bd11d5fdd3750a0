#include <gtest/gtest.h>

#include "core/records/violation_json.h"
#include "report/sarif_rules.h"
#include "report/sarif_writer.h"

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

  verdict.verb = "compile.spec";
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
    EXPECT_EQ(rule->text.find('\n'), std::string_view::npos);
    EXPECT_TRUE(rule->text.ends_with('.')) << code;
  }
  EXPECT_FALSE(describe_rule("V-047"));
  EXPECT_EQ(describe_rule("L-005")->severity, Severity::Info);
  EXPECT_EQ(describe_rule("V-010")->severity, Severity::Warning);
}

}  // namespace
}  // namespace brackwell::report
