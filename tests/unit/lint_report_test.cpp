/*
 * Fixes the text and JSON in which lint results are reported, and the rule that decides whether a
 * run failed. Findings and rows are built in memory and compared as complete strings, which makes
 * key order and quoting part of what is promised.
 */
#include <gtest/gtest.h>

#include "core/lint/lint_finding.h"
#include "core/support/report_rows.h"

namespace brackwell {
namespace {

Violation finding(Severity severity, std::optional<std::string> path = std::nullopt) {
  return make_lint_finding("L-001", severity, "m", std::move(path));
}

TEST(LintReport, LineAndTally) {
  EXPECT_EQ(format_lint_line(make_lint_warning("L-010", "pattern", "brackwell.toml")),
            "  L-010 [warning] [brackwell.toml] pattern");
  // A finding without a path shows a dash in the second pair of brackets.
  EXPECT_EQ(format_lint_line(finding(Severity::Info)), "  L-001 [info] [-] m");
  EXPECT_EQ(format_lint_tally({}), "lint: 0 error(s), 0 warning(s), 0 info");
  EXPECT_EQ(format_lint_tally({finding(Severity::Warning), finding(Severity::Info),
                               finding(Severity::Warning), finding(Severity::Error)}),
            "lint: 1 error(s), 2 warning(s), 1 info");
}

TEST(LintReport, FailedBySeverityAndFlags) {
  struct Case {
    std::vector<Severity> severities;
    bool fail_on_warn, fail_on_info, failed;
  };
  // An error fails the run whatever the flags. Each flag covers its own severity and no other: a
  // run with one warning still passes when fail_on_info alone is set.
  const Case cases[] = {
      {{}, true, true, false},
      {{Severity::Warning}, false, false, false},
      {{Severity::Warning}, true, false, true},
      {{Severity::Warning}, false, true, false},
      {{Severity::Info}, false, false, false},
      {{Severity::Info}, true, false, false},
      {{Severity::Info}, false, true, true},
      {{Severity::Error}, false, false, true},
  };
  for (const Case& c : cases) {
    std::vector<Violation> findings;
    for (Severity s : c.severities) findings.push_back(finding(s));
    EXPECT_EQ(lint_failed(findings, c.fail_on_warn, c.fail_on_info), c.failed)
        << c.severities.size() << c.fail_on_warn << c.fail_on_info;
  }
}

TEST(ReportRows, DiagnosticRowLeavesOutAnAbsentPath) {
  DiagnosticRow row{"049-x", Severity::Warning, "W-001", "unresolved", std::nullopt};
  // Keys come out in alphabetical order, not in the order of the row's fields, and an absent path
  // drops its key instead of writing null.
  EXPECT_EQ(serialize_diagnostic_row(row).dump(),
            R"({"code":"W-001","message":"unresolved","severity":"warning","specId":"049-x"})");
  row.path = "src/lib.rs";
  EXPECT_EQ(serialize_diagnostic_row(row).dump(),
            R"({"code":"W-001","message":"unresolved","path":"src/lib.rs","severity":"warning",)"
            R"("specId":"049-x"})");
}

TEST(ReportRows, SkippedTagCountWritesZero) {
  EXPECT_EQ(serialize_skipped_tag_count({"manual", 0}).dump(), R"({"count":0,"tag":"manual"})");
}

TEST(ReportRows, LintVerdictDebugText) {
  EXPECT_EQ(lint_verdict_debug_text({true, "ab12"}),
            "LintVerdict { ok: true, findings_hash: \"ab12\" }");
  EXPECT_EQ(lint_verdict_debug_text({false, "a\"b\\"}),
            "LintVerdict { ok: false, findings_hash: \"a\\\"b\\\\\" }");
}

TEST(ReportRows, ChangedSpecFileIsMatchedExactly) {
  // The text looked for is specs/, the id and /spec.md, compared as a whole. The leading ./ spoils
  // the second entry, and further down the id 049 does not match 049-x.
  const std::vector<std::string> changed = {"specs/049-x/notes.md", "./specs/049-x/spec.md"};
  EXPECT_FALSE(contains_formatted_key(changed, "specs/", "049-x"));
  EXPECT_TRUE(contains_formatted_key({"a", "specs/049-x/spec.md"}, "specs/", "049-x"));
  EXPECT_FALSE(contains_formatted_key({"specs/049-x/spec.md"}, "specs/", "049"));
}

}  // namespace
}  // namespace brackwell
