/*
 * Checks the way back from a printed verdict to its findings, and the line ranges shown for them.
 * Most verdict tests build reports with the program's own serializers, print them and give the
 * text to read_verdict_text, which answers with a ReadVerdict or with the reason for refusing.
 * Others edit the printed text or write it by hand to get verdicts the builders do not produce.
 * The CoupleRegions tests work on plain values: line ranges are pairs of first and last line, both
 * included, that are narrowed, clipped to what was written or placed at the new side of a hunk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/compile/spec_verdict.h"
#include "core/gates/couple_report.h"
#include "core/records/violation_json.h"
#include "core/report/couple_regions.h"
#include "core/report/verdict_reader.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

// The message is made from the code, so two findings differ as soon as code, path, owners or
// severity do. The comparisons of whole violations below rely on that.
Violation finding_at(std::string code, std::optional<std::string> path,
                     std::vector<std::string> owners = {}, Severity severity = Severity::Error) {
  Violation v = new_violation(code, severity, code + " message");
  v.path = std::move(path);
  v.owners = std::move(owners);
  return v;
}

// The verdict text exactly as the verbs print it.
std::string printed(const VerdictEnvelope& envelope) {
  auto text = render_verdict_json(envelope);
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

// A refused text is recorded as a failure, but the function still has to return something, and
// ASSERT macros cannot be used where a value is returned. Callers get an empty verdict then, which
// is why they assert the number of findings before indexing.
ReadVerdict read_ok(const std::string& text) {
  ReadResult<ReadVerdict> verdict = read_verdict_text(text);
  EXPECT_TRUE(verdict.ok()) << verdict.error();
  return verdict.ok() ? std::move(*verdict) : ReadVerdict{};
}

// The reader must keep in force exactly what the gate keeps in force, and
// name the waiver that cleared each of the others.
TEST(VerdictReader, CoupleWaiversClearWhatTheGateClears) {
  CoupleReport report;
  report.checked_paths = 3;
  report.violations = {finding_at("C-001", "src/a.rs", {"001-a"}), finding_at("C-002", "src/b.rs"),
                       finding_at("C-001", "src/c.rs", {"002-b", "003-c"})};
  // A waiver that took no effect stands first in the list, so the reader cannot simply name the
  // first one it finds.
  WaiverReport refused{.id = "sha256:1", .reason = "refused", .clears = {}, .effective = false};
  WaiverReport scoped{.id = "sha256:2",
                      .reason = "hotfix",
                      .paths = {"src/c.rs"},
                      .clears = {{"C-001", "src/c.rs"}},
                      .scoped = true,
                      .effective = true};
  report.waivers = {refused, scoped};
  const ReadVerdict verdict =
      read_ok(printed(make_verdict("couple", 1, serialize_couple_report(report))));

  EXPECT_EQ(verdict.verb, "couple");
  EXPECT_EQ(verdict.exit_code, 1u);
  ASSERT_EQ(verdict.findings.size(), 3u);
  // The gate's own function supplies the expected answer, so the reader is held to the gate's rule
  // and not to a second copy of it in this test.
  const std::vector<Violation> open = unwaived_violations(report);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(verdict.findings[i].violation, report.violations[i]);
    // The lookup is by value. It tells the findings apart because no two of them in this report
    // are equal.
    const bool in_force = std::find(open.begin(), open.end(), report.violations[i]) != open.end();
    EXPECT_EQ(!verdict.findings[i].waiver.has_value(), in_force) << i;
  }
  // The finding carries id and reason of the waiver that cleared it, here the scoped one.
  EXPECT_EQ(verdict.findings[2].waiver, (VerdictWaiver{"sha256:2", "hotfix"}));
}

// A report may have a waiver reason and no list of waiver reports. The reason then covers each
// finding, and the waiver that is read has an empty id because there is none to name.
TEST(VerdictReader, CoupleReasonWithoutReportsClearsEverything) {
  CoupleReport report;
  report.violations = {finding_at("C-001", "src/a.rs", {"001-a"})};
  report.waiver = "dependency pins only";
  const ReadVerdict verdict =
      read_ok(printed(make_verdict("couple", 0, serialize_couple_report(report))));
  ASSERT_EQ(verdict.findings.size(), 1u);
  EXPECT_EQ(verdict.findings[0].waiver, (VerdictWaiver{"", "dependency pins only"}));
}

TEST(VerdictReader, LintCompileSpecAndValidationErrors) {
  // A lint report is a bare array of findings, with no object around it. The warning has to keep
  // its severity, or it would be read back as an error.
  Json lint = Json::array(
      {violation_to_json(finding_at("L-007", "specs/002-b/spec.md")),
       violation_to_json(finding_at("L-010", "brackwell.toml", {}, Severity::Warning))});
  ReadVerdict read = read_ok(printed(make_verdict("lint", 1, lint)));
  ASSERT_EQ(read.findings.size(), 2u);
  EXPECT_EQ(read.findings[1].violation.severity, Severity::Warning);

  // The finding has no path, and that must survive as an absent value and not as an empty text.
  // The path of the spec itself is carried beside the findings.
  CompileSpecVerdict spec{
      "002-b", "specs/002-b/spec.md", {finding_at("V-021", std::nullopt)}, false};
  read = read_ok(printed(make_verdict("compile.spec", 1, *compile_spec_verdict_to_json(spec))));
  EXPECT_EQ(read.spec_path, "specs/002-b/spec.md");
  ASSERT_EQ(read.findings.size(), 1u);
  EXPECT_FALSE(read.findings[0].violation.path);

  // Here the findings sit in the error part of the envelope and there is no report. A validation
  // error is thus still read as findings, while the stale and usage errors of the next test are
  // refused.
  const CommandError invalid = CommandError::validation(
      {finding_at("V-014", "specs/001-a/spec.md"), finding_at("V-003", {})});
  read = read_ok(printed(make_error_verdict("compile.check", invalid)));
  EXPECT_EQ(read.findings.size(), 2u);
  EXPECT_EQ(read.exit_code, 1u);

  // A stale registry is no finding: the list stays empty, and the two values are joined into one
  // line of detail.
  read = read_ok(printed(
      make_verdict("compile.check", 1, {{"fresh", false}, {"expected", "aa"}, {"actual", "bb"}})));
  EXPECT_TRUE(read.findings.empty());
  EXPECT_EQ(read.stale_detail, "expected aa, actual bb");
}

// Each refusal names why; none reads as a verdict of no findings.
TEST(VerdictReader, RefusalsNameWhy) {
  // Both verdicts are well formed and come from the verbs' own error path, but their run never got
  // as far as findings. Reading them as an empty list would look like a run that found nothing.
  const std::string couple_error =
      printed(make_error_verdict("couple", CommandError::stale("expected", "actual")));
  const std::string usage_error =
      printed(make_error_verdict("lint", CommandError::usage("bad flag")));
  // `says` is looked for inside the error, so a row needs only the part that sets its reason
  // apart. The rows go from text that is no JSON, through a wrong shape, tool or version, to
  // envelopes whose report does not fit the verb.
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"", "EOF while parsing a value"},
      {"[]", "invalid type: sequence, expected struct Verdict"},
      {R"({"tool":"brackwell","verb":"lint","exitCode":0})", "missing field `schemaVersion`"},
      {R"({"schemaVersion":"1.1.0","tool":"other","verb":"lint","outcome":"ok","exitCode":0,"report":[]})",
       "not a brackwell verdict: its tool is 'other'"},
      {R"({"schemaVersion":"2.0.0","tool":"brackwell","verb":"lint","outcome":"ok","exitCode":0,"report":[]})",
       "schema version '2.0.0' is not one this reader knows"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"check","outcome":"ok","exitCode":0,"report":{}})",
       "a verdict of 'check' holds no findings this reader knows"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"lint","outcome":"ok","exitCode":0})",
       "neither a report nor an error"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"lint","outcome":"ok","exitCode":0,"report":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"lint","outcome":"ok","exitCode":0,"report":[{"code":"L-001"}]})",
       "missing field `severity`"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"couple","outcome":"finding","exitCode":1,"report":{"violations":[]}})",
       "missing field `checkedPaths`"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"lint","outcome":"ok","exitCode":-1,"report":[]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"lint","outcome":"ok","exitCode":0,"report":[]} x)",
       "trailing characters"},
      {R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"lint","exitCode":0,"report":[]})",
       "missing field `outcome`"},
      {couple_error, "the verdict reports a failed couple run (stale error)"},
      {usage_error,
       "the verdict reports a failed lint run (usage error), not findings: usage error: bad flag"},
  };
  // The assertion also guards the next line, since error() is only asked of a refused result.
  for (const auto& c : cases) {
    ReadResult<ReadVerdict> verdict = read_verdict_text(c.text);
    ASSERT_FALSE(verdict.ok()) << c.text;
    EXPECT_NE(verdict.error().find(c.says), std::string::npos) << c.text << "\n" << verdict.error();
  }
}

// A verdict whose envelope disagrees with what it holds is refused: a log
// made of it would tell an upload that something is fixed, or point
// outside the repository. What the verbs really print still reads.
TEST(VerdictReader, VerdictsThatContradictThemselvesAreRefused) {
  // `waived` is copied after the violation has been added, so the two reports differ in the waiver
  // reason alone.
  CoupleReport open;
  open.checked_paths = 1;
  open.violations = {finding_at("C-001", "src/a.rs", {"001-a"})};
  CoupleReport waived = open;
  waived.waiver = "copy fix";
  CoupleReport none;
  // make_verdict gets the exit code and sets the outcome from it: 1 prints "finding" and 0 prints
  // "ok". A verdict built this way agrees with itself on that point, so rows that need a mismatch
  // have to edit the text.
  const auto couple = [](uint8_t code, const CoupleReport& report) {
    return printed(make_verdict("couple", code, serialize_couple_report(report)));
  };
  const auto lint = [](uint8_t code, std::vector<Violation> findings) {
    Json report = Json::array();
    for (const Violation& v : findings) report.push_back(violation_to_json(v));
    return printed(make_verdict("lint", code, report));
  };
  // Only `expected` is given here, without `actual`; such a stale verdict still has to read.
  const std::string stale =
      printed(make_verdict("compile.check", 1, {{"fresh", false}, {"expected", "a"}}));
  const std::string fresh = printed(make_verdict("compile.check", 0, {{"fresh", true}}));
  // Replaces the first occurrence only. If the text to replace is not there the test fails, so a
  // change in how verdicts are printed, such as the space after a colon, cannot leave a row
  // testing an unedited verdict.
  const auto replace = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // Rows about the content change exit code and outcome together. With only one of them edited the
  // verdict would be refused for that disagreement, and the rule the row is about would not be
  // reached.
  const struct {
    std::string name;
    std::string text;
    std::string refused;  // empty: it reads
  } cases[] = {
      {"couple with a violation", couple(1, open), ""},
      {"couple cleared by a waiver", couple(0, waived), ""},
      {"couple with nothing", couple(0, none), ""},
      {"lint warnings at ok", lint(0, {finding_at("L-001", "s/1/spec.md", {}, Severity::Warning)}),
       ""},
      {"stale compile --check", stale, ""},
      {"fresh compile --check", fresh, ""},
      {"outcome of another exit code", replace(couple(1, open), "\"finding\"", "\"ok\""),
       "the verdict's outcome 'ok' disagrees with its exit code 1, which is \"finding\""},
      {"exit code of another outcome",
       replace(couple(0, none), "\"exitCode\": 0", "\"exitCode\": 4"),
       "the verdict's outcome 'ok' disagrees with its exit code 4, which is \"failed\""},
      {"ok beside an unwaived error",
       replace(replace(couple(1, open), "\"exitCode\": 1", "\"exitCode\": 0"),
               "\"outcome\": \"finding\"", "\"outcome\": \"ok\""),
       "the verdict says \"ok\" beside the error C-001 that no waiver cleared"},
      {"finding with no violation", couple(1, none),
       "the verdict says \"finding\" and holds no finding"},
      {"finding of a fresh registry",
       replace(replace(fresh, "\"exitCode\": 0", "\"exitCode\": 1"), "\"outcome\": \"ok\"",
               "\"outcome\": \"finding\""),
       "the verdict says \"finding\" and holds no finding"},
      {"ok with error-level lint", lint(0, {finding_at("L-006", "s/1/spec.md")}),
       "the verdict says \"ok\" beside the error L-006 that no waiver cleared"},
      {"ok of a stale registry",
       replace(replace(stale, "\"exitCode\": 1", "\"exitCode\": 0"), "\"outcome\": \"finding\"",
               "\"outcome\": \"ok\""),
       "the verdict says \"ok\" of a stale registry"},
      {"ok carrying an error",
       replace(replace(printed(make_error_verdict("lint", CommandError::validation({finding_at(
                                                              "V-014", "specs/001-a/spec.md")}))),
                       "\"exitCode\": 1", "\"exitCode\": 0"),
               "\"outcome\": \"finding\"", "\"outcome\": \"ok\""),
       "the verdict says \"ok\" and carries an error (validation): validation failed"},
      {"a refused report",
       replace(replace(couple(1, open), "\"exitCode\": 1", "\"exitCode\": 2"),
               "\"outcome\": \"finding\"", "\"outcome\": \"refused\""),
       "the verdict reports a refused couple run (exit code 2), not findings"},
      {"a path out of the repository", lint(1, {finding_at("L-006", "../../etc/passwd")}),
       "finding L-006 has the path '../../etc/passwd', which has a '..' segment"},
      {"an absolute path", lint(1, {finding_at("L-006", "/etc/passwd")}),
       "has the path '/etc/passwd', which is an absolute path"},
      {"a drive path",
       couple(1,
              [] {
                CoupleReport r;
                // This path has no '..' segment and no leading slash, so neither of the two path
                // rules tested above would catch it; the colon does.
                r.violations = {finding_at("C-001", "C:/x.rs", {"001-a"})};
                return r;
              }()),
       "has the path 'C:/x.rs', which contains a ':'"},
      {"an owner that climbs",
       couple(1,
              [] {
                CoupleReport r;
                // The path is an ordinary one here, so the refusal can only come from the owner.
                r.violations = {finding_at("C-001", "src/a.rs", {"../../etc"})};
                return r;
              }()),
       "finding C-001 has the owner '../../etc', which is no spec id"},
      {"a spec path out of the repository",
       printed(make_verdict(
           "compile.spec", 1,
           *compile_spec_verdict_to_json(
               {"002-b", "../x/spec.md", {finding_at("V-021", std::nullopt)}, false}))),
       "has the spec path '../x/spec.md', which has a '..' segment"},
  };
  for (const auto& c : cases) {
    ReadResult<ReadVerdict> verdict = read_verdict_text(c.text);
    // For a row that must read, the remaining checks make no sense, and error() is not asked for
    // unless the reading failed.
    if (c.refused.empty()) {
      EXPECT_TRUE(verdict.ok()) << c.name << ": " << (verdict.ok() ? "" : verdict.error());
      continue;
    }
    ASSERT_FALSE(verdict.ok()) << c.name;
    EXPECT_NE(verdict.error().find(c.refused), std::string::npos) << c.name << "\n"
                                                                  << verdict.error();
  }
}

// An owner holds the lines 10-12 and 40 of a file.
TEST(CoupleRegions, NarrowsChangedRangesToHeldLines) {
  // Counts how often the predicate below is called, which is how the budget is checked further
  // down.
  size_t asked = 0;
  // Answers only whether a range touches a held line at all, not which one. Two inclusive ranges
  // overlap when each starts no later than the other ends: for 11-30 and 10-12, 11 <= 12 and 10 <=
  // 30. The edges of what is held have to be found by asking about smaller ranges.
  auto holds = [&](const LineRange& r) {
    ++asked;
    return (r.first <= 12 && 10 <= r.second) || (r.first <= 40 && 40 <= r.second);
  };
  // Results that touch are joined, also across hunks: 11-11 and 12-30 give 11-12. A range whose
  // first line lies after its last, such as 30-20, gives nothing, and ranges around a gap, 1-9 and
  // 13-39, give nothing either.
  const struct {
    std::vector<LineRange> changed;
    std::vector<LineRange> held;
  } cases[] = {
      {{{1, 100}}, {{10, 12}, {40, 40}}},
      {{{11, 11}, {12, 30}}, {{11, 12}}},
      {{{1, 9}, {13, 39}}, {}},
      {{{30, 20}}, {}},
      {{{45, 41}, {5, 10}, {40, 40}}, {{10, 10}, {40, 40}}},
  };
  for (const auto& c : cases) EXPECT_EQ(narrow_to_held_lines(c.changed, holds), c.held);

  // Past the budget a held range is kept whole around what it holds, never
  // an unheld hunk; every hunk is asked about once, then at most the budget.
  asked = 0;
  // The third argument is the budget. With two hunks and a budget of 8, at most 10 questions may
  // be asked, too few to find the edges in a million lines.
  const std::vector<LineRange> bounded =
      narrow_to_held_lines({{1, 1000000}, {2000000, 3000000}}, holds, 8);
  EXPECT_LE(asked, 2u + 8u);
  // A result wider than what is held is accepted when the budget runs out, but a held line may not
  // get lost.
  for (uint64_t line : {10u, 11u, 12u, 40u}) {
    EXPECT_TRUE(std::any_of(bounded.begin(), bounded.end(), [&](const LineRange& r) {
      return r.first <= line && line <= r.second;
    })) << line;
  }
  // The second hunk holds nothing, so nothing of it may appear, even with the budget spent.
  EXPECT_LE(bounded.back().second, 1000000u);
  // Without the argument the default budget applies. It has to be enough to find the exact edges
  // in a single hunk of 1,048,576 lines.
  std::vector<LineRange> whole = narrow_to_held_lines({{1, 1u << 20}}, holds);
  EXPECT_EQ(whole, (std::vector<LineRange>{{10, 12}, {40, 40}}));
}

// A region shows the lines the change wrote: a replaced line 8 touches 9
// for the gate, and is line 8 alone here; what only removal touched stays.
TEST(CoupleRegions, KeepsTheLinesTheChangeWrote) {
  const struct {
    std::string name;
    std::vector<LineRange> held;
    std::vector<LineRange> written;
    std::vector<LineRange> kept;
  } cases[] = {
      {"one line replaced (-8 +8)", {{8, 9}}, {{8, 8}}, {{8, 8}}},
      {"held only after the replaced line", {{9, 9}}, {{8, 8}}, {{9, 9}}},
      {"a pure removal's line", {{5, 5}}, {{5, 5}}, {{5, 5}}},
      {"two hunks in one held range", {{2, 12}}, {{2, 3}, {10, 11}}, {{2, 3}, {10, 11}}},
      {"held inside a longer write", {{4, 6}}, {{1, 20}}, {{4, 6}}},
      {"adjacent writes merge", {{1, 4}}, {{1, 2}, {3, 3}}, {{1, 3}}},
      {"nothing held", {}, {{1, 2}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_written_lines(c.held, c.written), c.kept) << c.name;
}

// Base lines are placed at the new side of the hunk they lie in: a
// removal at the line after it, a range over two hunks at each.
TEST(CoupleRegions, PlacesBaseLinesAtTheirHunksNewSide) {
  ChangedFile file;
  file.lines = {{3, 3}, {10, 12}, {20, 21}};
  file.old_lines = {{3, 8}, {15, 16}, {25, 26}};
  // The held range 7-15 meets the first hunk in 7-8 and the second in 15, and gives one region for
  // each; 9-14 lie between hunks and are placed nowhere. Regions come out in the order of the
  // hunks, even when the held ranges are given the other way round.
  const struct {
    std::vector<LineRange> held;
    std::vector<OwnedRegion> placed;
  } cases[] = {
      {{{4, 6}}, {{{3, 3}, LineRange{4, 6}}}},
      {{{7, 15}}, {{{3, 3}, LineRange{7, 8}}, {{10, 12}, LineRange{15, 15}}}},
      {{{26, 26}, {3, 3}}, {{{3, 3}, LineRange{3, 3}}, {{20, 21}, LineRange{26, 26}}}},
      {{{9, 14}, {30, 40}}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_base_lines(file, c.held), c.placed);
  // Sides that do not pair hunk by hunk place nothing.
  file.old_lines.pop_back();
  EXPECT_EQ(place_base_lines(file, {{3, 4}}), std::vector<OwnedRegion>{});
}

}  // namespace
}  // namespace brackwell
