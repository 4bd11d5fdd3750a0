/*
 * Checks the text that the couple gate prints for a report, and its JSON form, by comparing exact
 * strings. Small builders make violations and change sets, and a fixture passes the report,
 * together with the violations that no waiver clears, to the renderer. Passing and fully waived
 * reports are expected on the `out` stream, and reports with violations left on `err`. The waiver
 * tests first run `evaluate_waivers` over the violations and store its result in the report, so a
 * change to the violations needs a fresh evaluation before rendering.
 */
#include <gtest/gtest.h>

#include "core/gates/couple_report.h"
#include "core/records/violation_json.h"

namespace brackwell {
namespace {

// The message is built while `path` still holds its text; moving the path into the violation first
// would leave the message quoting a moved-from string. For `src/a.rs` the message is `'src/a.rs'
// drifted`.
Violation drift(std::string path, std::vector<std::string> owners) {
  Violation v = new_violation("C-001", Severity::Error, "'" + path + "' drifted");
  v.path = std::move(path);
  v.owners = std::move(owners);
  return v;
}

// Sets no owners, because a C-002 violation stands for a path that no spec claims.
Violation unclaimed(std::string path) {
  Violation v = new_violation("C-002", Severity::Error, "'" + path + "' unclaimed");
  v.path = std::move(path);
  return v;
}

// Takes the vector by value so that each path can be moved out of it. The other two members of a
// change stay at empty and false.
ChangeSet touching(std::vector<std::string> paths) {
  ChangeSet changes;
  for (std::string& p : paths) changes.push_back({std::move(p), {}, false});
  return changes;
}

constexpr std::string_view kRemedyOne =
    "  1. Edit the owning spec's spec.md. The right door when the spec that owns\n     the path "
    "is the one you are authoring.\n\n";
// The generic edge with placeholders. Finding it in the output shows that no concrete edge was
// suggested.
constexpr std::string_view kTemplate =
    "     In your spec's frontmatter:\n\n       extends:\n         - { spec: "
    "\"<owning-spec-id>\", unit: \"<path>\", nature: additive }\n\n";

// GoogleTest builds a new fixture object for each test, so a test may change `config` without
// affecting the others.
class CoupleTextOutput : public ::testing::Test {
 protected:
  Config config;
  // Derives the unwaived list from the same report on each call, so edits made to the report
  // between two calls are picked up.
  brackwell::CoupleText render(const CoupleReport& report, const ChangeSet& changes = {},
                               bool auto_waived = false) const {
    return render_couple_text(config, report, unwaived_violations(report), changes, auto_waived);
  }
};

TEST_F(CoupleTextOutput, PassAndWaivedLines) {
  CoupleReport report;
  EXPECT_EQ(render(report).out, "brackwell couple: OK: 0 path(s) checked, no drift.\n");
  EXPECT_EQ(render(report).err, "");
  EXPECT_EQ(serialize_couple_report(report).dump(), R"({"checkedPaths":0,"violations":[]})");

  report.violations = {drift("src/a.rs", {"001-a"})};
  report.checked_paths = 3;
  // With no scope and no expiry this waiver clears the one violation. The headline takes its
  // reason from `report.waiver`, which is set separately.
  report.waivers = evaluate_waivers({{.reason = "deps"}}, {}, report.violations);
  report.waiver = "deps";
  EXPECT_EQ(render(report, {}, true).out,
            "brackwell couple: 1 violation(s) auto-waived, reason: deps\n"
            "  'src/a.rs' drifted (waived)\n");
  EXPECT_EQ(
      render(report).out,
      "brackwell couple: 1 violation(s) waived, reason: deps\n  'src/a.rs' drifted (waived)\n");

  // The violations and the waiver's cleared list are emptied together, so the waiver does not go
  // on naming a violation that the report no longer holds.
  report.violations.clear();
  report.waivers[0].clears.clear();
  // A waiver with nothing to clear still gets the waived headline with a count of 0, not the OK
  // line, even though three paths were checked.
  EXPECT_EQ(render(report).out, "brackwell couple: 0 violation(s) waived, reason: deps\n");
  EXPECT_EQ(serialize_couple_report(report)["waiver"], "deps");
}

TEST_F(CoupleTextOutput, TheWaiverReportShowsWhenItSaysMore) {
  CoupleReport report;
  report.violations = {drift("src/a.rs", {"001-a"})};
  // The second violation is a copy that then loses its path, while its message still quotes
  // `src/a.rs`. This separates the output that uses the path from the output that uses the
  // message.
  report.violations.push_back(report.violations[0]);
  report.violations[1].path.reset();
  // The first waiver ran out on 2030-01-01 and the date supplied is 2031-01-01, so it is refused.
  // The second has no expiry and stays effective, but clears nothing: `src/a.rs` is under neither
  // `a/` nor `b`, and the other violation has no path to match.
  report.waivers =
      evaluate_waivers({{.reason = "fix", .until = "2030-01-01"},
                        {.reason = "scoped", .paths = std::vector<std::string>{"a/", "b"}}},
                       {.as_of = "2031-01-01"}, report.violations);
  report.unattached_waiver_lines = {"Spec-Drift-Waiver-Since: 1234"};
  // The waiver ids are read back from the report, so the expected text does not depend on how they
  // are formed.
  const std::string waiver_report =
      "  waiver 1 " + report.waivers[0].id +
      ": \"fix\", unscoped (clears every violation), REFUSED, cleared 0\n"
      "    expiry: failed (declared 2030-01-01, input 2031-01-01): expired: as of 2031-01-01, "
      "after 2030-01-01\n"
      "  waiver 2 " +
      report.waivers[1].id +
      ": \"scoped\", scoped to a/, b, effective, cleared 0\n"
      "  unattached waiver line, narrows nothing: Spec-Drift-Waiver-Since: 1234\n";
  EXPECT_EQ(render_waiver_report(report), waiver_report);
  brackwell::CoupleText text = render(report);
  // Neither waiver cleared anything, so the whole output moves to `err`, with the waiver report
  // placed just before the remedies.
  EXPECT_EQ(text.out, "");
  EXPECT_TRUE(text.err.find(waiver_report + "\nResolve, in") != std::string::npos) << text.err;

  // Cleared without a path; not evaluated with a space.
  report.violations = {report.violations[1]};
  // The same expiry without an `as_of` date cannot be judged, and the waiver then stays effective
  // and clears the violation. In the expected text the dash after C-001 fills the place of the
  // missing path.
  report.waivers =
      evaluate_waivers({{.reason = "fix", .until = "2030-01-01"}}, {}, report.violations);
  report.unattached_waiver_lines.clear();
  report.waiver = "fix";
  EXPECT_EQ(render(report).out,
            "brackwell couple: 1 violation(s) waived, reason: fix\n  'src/a.rs' drifted (waived)\n"
            "  waiver 1 " +
                report.waivers[0].id +
                ": \"fix\", unscoped (clears every violation), effective, cleared 1\n"
                "    clears C-001 -\n"
                "    expiry: not evaluated (declared 2030-01-01): no input supplied\n");
}

TEST_F(CoupleTextOutput, HeadersAndRemediesByViolationKind) {
  CoupleReport report;
  report.violations = {unclaimed("x.rs")};
  // With only unclaimed paths, one closing sentence replaces the numbered remedies.
  EXPECT_EQ(render(report).err,
            "brackwell couple: 1 violation(s): 0 drift (C-001), 1 unclaimed (C-002, "
            "require_ownership is on).\n\n  C-002 'x.rs' unclaimed\n\nResolve by editing an owning "
            "spec's spec.md (C-001), claiming the path in a spec's owning edge (C-002), or add a "
            "'Spec-Drift-Waiver:' line to the PR body.\n");

  // One violation of each kind brings out the full list: remedies 1 to 3 for the drift, then a
  // fourth for the unclaimed path.
  report.violations = {drift("a.rs", {"001-a", "002-b"}), unclaimed("x.rs")};
  std::string mixed = render(report).err;
  EXPECT_TRUE(mixed.starts_with("brackwell couple: 2 violation(s): 1 drift (C-001), 1 unclaimed"));
  EXPECT_TRUE(mixed.find("\nResolve, in the order an author should consider them (1-3 answer "
                         "C-001; 4 answers C-002):\n\n" +
                         std::string(kRemedyOne)) != std::string::npos);
  EXPECT_TRUE(
      mixed.ends_with("itself.\n\n  4. For the unclaimed path(s) above, claim the path in "
                      "a spec's owning\n     edge.\n"));

  // The keyword is printed as configured with no colon added, so `Waive` gives `Waive <reason>`.
  config.coupling.waiver_keyword = "Waive";
  report.violations = {drift("a.rs", {"001-a"})};
  std::string only = render(report).err;
  EXPECT_TRUE(
      only.starts_with("brackwell couple: 1 drift violation(s): a changed path lacks an "
                       "authoring edit to an owning spec.\n\n  C-001 'a.rs' drifted\n"));
  EXPECT_TRUE(only.find(kTemplate) != std::string::npos);
  // Matching the end of the text also proves that remedy 4 is left out when there is only drift.
  EXPECT_TRUE(
      only.ends_with("  3. Add a 'Waive <reason>' line to the PR body. A waiver is a\n     "
                     "human instrument: it needs explicit human approval, and is not a\n  "
                     "   flag an unattended session sets for itself.\n"));
}

TEST_F(CoupleTextOutput, OneEditedSpecGetsASuggestedEdge) {
  config.layout.specs_dir = "specs/";
  Violation pathless = drift("z.rs", {"003-c"});
  pathless.path.reset();
  // Only `a.rs` can yield an edge, since `b.rs` has no owner and the last violation has no path.
  // Of the two owners of `a.rs`, the first, `001-a`, is the one suggested.
  const std::vector<Violation> violations = {drift("a.rs", {"001-a", "002-b"}), drift("b.rs", {}),
                                             pathless};
  const std::string remedies =
      render_couple_remedies(config, violations, touching({"a.rs", "specs/009-mine/spec.md"}));
  EXPECT_TRUE(
      remedies.find("     spec 009-mine is the only spec.md edited in this diff, and owns none of\n"
                    "     the paths above. Cross into the owning territory by declaring, in\n"
                    "     specs/009-mine/spec.md:\n\n       extends:\n"
                    "         - { spec: \"001-a\", unit: \"a.rs\", nature: additive }\n\n"
                    "     A suggestion, not an instruction") != std::string::npos)
      << remedies;
  // The suggestion needs exactly one spec.md entry in the diff. No entry, two different specs, or
  // the same spec listed twice all fall back to the template, so repeated entries are not merged.
  for (const ChangeSet& changes :
       {touching({"a.rs"}), touching({"specs/1/spec.md", "specs/2/spec.md"}),
        touching({"specs/1/spec.md", "specs/1/spec.md"})})
    EXPECT_TRUE(render_couple_remedies(config, violations, changes).find(kTemplate) !=
                std::string::npos);
}

}  // namespace
}  // namespace brackwell
