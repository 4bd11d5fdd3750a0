/*
 * Follows waivers from the text of a pull request to the violations they clear. Parsing turns
 * keyword lines into records and keeps clause values as written, so a malformed value is only
 * judged when the clauses are checked against supplied inputs. Evaluation then walks the waivers
 * in order, drops those with a failed clause, and lets each of the others clear what it covers and
 * no earlier one has taken. An id computed from a waiver's content links it to its use counts and
 * its report.
 */
#include <gtest/gtest.h>

#include "core/gates/waivers.h"
#include "core/records/violation_json.h"

namespace brackwell {
namespace {

// The colon is part of the keyword. It is what keeps `Spec-Drift-Waiver-Until:` from being read as
// a waiver.
constexpr std::string_view kKeyword = "Spec-Drift-Waiver:";

ParsedWaivers parse(std::string_view text, std::string_view keyword = kKeyword) {
  return parse_pr_body_waivers(keyword, text);
}

// Builds a violation whose path may be missing, since scoping depends on the path.
Violation violation(std::string code, std::optional<std::string> path) {
  Violation v = new_violation(code, Severity::Error, "m");
  v.path = std::move(path);
  return v;
}

TEST(WaiverParse, LinesClausesAndUnattachedLines) {
  // A clause belongs to the latest waiver above it, so the first Until line has none and is kept
  // as unattached. Unknown clauses such as Note are dropped, and a keyword without a reason starts
  // no waiver.
  ParsedWaivers parsed = parse(
      "Intro prose.\r\n"
      "Spec-Drift-Waiver-Until: 2030-01-01\n"
      "  Spec-Drift-Waiver: emergency fix  \r\n"
      "Spec-Drift-Waiver-Paths: src/, docs/a.md\n"
      "Spec-Drift-Waiver-Paths: ,src/, lib ,\n"
      "Spec-Drift-Waiver-Note: ignored\n"
      "Spec-Drift-Waiver:\n"
      "Spec-Drift-Waiver:    \n"
      "Spec-Drift-Waiver: second\n"
      "Spec-Drift-Waiver-Until: 2030-01-01\n"
      "Spec-Drift-Waiver-Until: 2031-01-01\n"
      "Spec-Drift-Waiver-Max-Uses: +2\n"
      "Spec-Drift-Waiver-Since: abcd\n"
      "Spec-Drift-Waiver-Max-Uses: 3\n"
      "Spec-Drift-Waiver-Until: 2032-01-01");
  EXPECT_EQ(parsed.unattached_waiver_lines,
            std::vector<std::string>{"Spec-Drift-Waiver-Until: 2030-01-01"});
  ASSERT_EQ(parsed.waivers.size(), 2u);
  // Both Paths lines are merged, sorted and freed of duplicates and empty items. Using Paths twice
  // is not recorded as a repeat.
  EXPECT_EQ(parsed.waivers[0],
            (Waiver{.reason = "emergency fix",
                    .paths = std::vector<std::string>{"docs/a.md", "lib", "src/"}}));
  // The first value of a repeated clause is kept and its name is noted once, although Until
  // appears three times. The count stays the text `+2`.
  EXPECT_EQ(parsed.waivers[1], (Waiver{.reason = "second",
                                       .repeated = {"Until", "Max-Uses"},
                                       .until = "2030-01-01",
                                       .since = "abcd",
                                       .max_uses = "+2"}));

  // A Paths clause with an empty value scopes the waiver to nothing.
  EXPECT_EQ(parse("Spec-Drift-Waiver: x\nSpec-Drift-Waiver-Paths:\n").waivers[0].paths,
            std::vector<std::string>{});
  // No Paths clause gives nullopt, meaning unscoped, which is different from the empty list above.
  EXPECT_EQ(parse("Spec-Drift-Waiver: only").waivers[0].paths, std::nullopt);
  EXPECT_TRUE(parse("").waivers.empty());
}

// Without the colon the keyword is a prefix of its own clause lines, so `Waive-Since: abcd`
// becomes a second waiver and the first gets no clause.
TEST(WaiverParse, AKeywordWithoutColonReadsClauseLinesAsWaivers) {
  ParsedWaivers parsed = parse("Waive one\nWaive-Since: abcd\n", "Waive");
  ASSERT_EQ(parsed.waivers.size(), 2u);
  EXPECT_EQ(parsed.waivers[1].reason, "-Since: abcd");
  EXPECT_EQ(parsed.waivers[0].since, std::nullopt);
}

TEST(WaiverParse, PrintedWaiversParseBackTheSame) {
  // Holds the forms that are easy to lose in printing: an unattached line, clauses used more than
  // once, an empty Paths and an empty Max-Uses.
  const ParsedWaivers parsed = parse(
      "Spec-Drift-Waiver-Since: 1234\n"
      "Spec-Drift-Waiver: a reason\n"
      "Spec-Drift-Waiver-Paths: b, a\n"
      "Spec-Drift-Waiver-Since: beef\n"
      "Spec-Drift-Waiver-Until: x\n"
      "Spec-Drift-Waiver-Since: cafe\n"
      "Spec-Drift-Waiver-Until: y\n"
      "Spec-Drift-Waiver: scoped to nothing\n"
      "Spec-Drift-Waiver-Paths:\n"
      "Spec-Drift-Waiver-Max-Uses:\n");
  // Equality covers the whole result, so the printer has to write out unattached lines and repeats
  // too.
  EXPECT_EQ(parse(render_waiver_lines(kKeyword, parsed)), parsed);
}

TEST(WaiverIdentity, ContentDecidesTheId) {
  const Waiver plain{.reason = "r", .paths = std::vector<std::string>{"a", "b"}};
  const std::string id = compute_waiver_id(plain);
  // The prefix `sha256:` has 7 characters and the digest 64 hexadecimal digits, which makes 71.
  EXPECT_EQ(id.size(), 71u);
  EXPECT_TRUE(id.starts_with("sha256:"));
  // The same waiver written anywhere, with paths reordered or repeated.
  EXPECT_EQ(compute_waiver_id(
                parse("x\nSpec-Drift-Waiver: r\nSpec-Drift-Waiver-Paths: b, a, b\n").waivers[0]),
            id);
  Waiver unscoped = plain;
  unscoped.paths.reset();
  Waiver repeated = plain;
  repeated.repeated = {"Until"};
  Waiver until = plain;
  until.until = "2030-01-01";
  // Scope, repeats and clause values all enter the id, so changing any one of these three gives
  // another waiver with its own use count.
  for (const Waiver& other : {unscoped, repeated, until}) EXPECT_NE(compute_waiver_id(other), id);
}

// A clause has three outcomes. It fails when malformed or repeated, even if no input is supplied;
// it is not evaluated when it is well formed but its input is missing; otherwise the input
// decides.
TEST(WaiverClauses, EachClauseAgainstItsInput) {
  struct Case {
    Waiver waiver;
    WaiverInputs inputs;
    WaiverCheck check;
  };
  using O = WaiverCheckOutcome;
  const WaiverInputs none;
  const WaiverInputs dated{.as_of = "2030-01-02"};
  // The expiry date itself is still valid, so the same day is satisfied and the day after fails.
  const WaiverInputs same_day{.as_of = "2030-01-01"};
  const Waiver until{.reason = "r", .until = "2030-01-01"};
  Waiver until_twice = until;
  until_twice.repeated = {"Until"};
  const Waiver since{.reason = "r", .since = "ABCDEF0"};
  const Waiver uses{.reason = "r", .max_uses = "+2"};
  // Use counts are looked up by waiver id, so the id must be known before the inputs can be built.
  const std::string uses_id = compute_waiver_id(uses);
  // The count is of earlier uses: with a limit of `+2`, one use leaves room and two do not. A
  // limit of 18446744073709551616 is one more than 64 bits can hold and is refused rather than
  // wrapped. Ancestry answers are keyed by the commit text as declared.
  for (const Case& c : std::initializer_list<Case>{
           {until, none, {"expiry", "2030-01-01", {}, O::NotEvaluated, "no input supplied"}},
           {until,
            dated,
            {"expiry", "2030-01-01", "2030-01-02", O::Failed,
             "expired: as of 2030-01-02, after 2030-01-01"}},
           {until, same_day, {"expiry", "2030-01-01", "2030-01-01", O::Satisfied, {}}},
           {until_twice,
            same_day,
            {"expiry", "2030-01-01", {}, O::Failed, "declared more than once"}},
           {{.reason = "r", .until = "2030-13-01"},
            same_day,
            {"expiry", "2030-13-01", {}, O::Failed, "not a YYYY-MM-DD date"}},
           {{.reason = "r", .since = "abc"},
            none,
            {"ancestry", "abc", {}, O::Failed, "not a 4 to 40 character hexadecimal commit"}},
           {since, none, {"ancestry", "ABCDEF0", {}, O::NotEvaluated, "no input supplied"}},
           {since,
            {.ancestry = {{"ABCDEF0", true}}},
            {"ancestry", "ABCDEF0", "true", O::Satisfied, {}}},
           {since,
            {.ancestry = {{"ABCDEF0", false}}},
            {"ancestry", "ABCDEF0", "false", O::Failed,
             "ABCDEF0 is not an ancestor of the head under judgment"}},
           {uses, none, {"uses", "+2", {}, O::NotEvaluated, "no input supplied"}},
           {uses, {.uses = {{uses_id, 1}}}, {"uses", "+2", "1", O::Satisfied, {}}},
           {uses,
            {.uses = {{uses_id, 2}}},
            {"uses", "+2", "2", O::Failed, "already used 2 time(s), limit 2"}},
           {{.reason = "r", .max_uses = "0"},
            none,
            {"uses", "0", {}, O::Failed, "not a positive integer"}},
           {{.reason = "r", .max_uses = "18446744073709551616"},
            none,
            {"uses", "18446744073709551616", {}, O::Failed, "not a positive integer"}},
       }) {
    const std::vector<WaiverCheck> checks =
        evaluate_waiver_clauses(c.waiver, compute_waiver_id(c.waiver), c.inputs);
    // Stops the test here, because the next line reads the first element.
    ASSERT_EQ(checks.size(), 1u) << c.check.declared;
    EXPECT_EQ(checks[0], c.check) << c.check.declared;
  }
  const Waiver all{.reason = "r", .until = "2030-01-01", .since = "abcd", .max_uses = "1"};
  std::vector<std::string> order;
  // The id can be any text, as only the order of the checks is compared.
  for (const WaiverCheck& check : evaluate_waiver_clauses(all, "id", none))
    order.push_back(check.check);
  EXPECT_EQ(order, (std::vector<std::string>{"expiry", "ancestry", "uses"}));
}

TEST(WaiverClauses, DatesCountsAndCommits) {
  // Only the shape and the ranges are checked, with days up to 31 in any month, so `2025-02-31`
  // passes. Fixed-width dates like these sort as text in calendar order.
  for (const char* date : {"2025-02-31", "0000-01-01", "2025-12-31"})
    EXPECT_TRUE(is_waiver_date(date)) << date;
  for (const char* date : {"2025-00-01", "2025-01-32", "2025-1-01", "2025-01-01 ", "2025/01/01"})
    EXPECT_FALSE(is_waiver_date(date)) << date;
  EXPECT_EQ(parse_waiver_count("+2"), 2u);
  // The largest 64-bit value is accepted, and one more gives nullopt.
  EXPECT_EQ(parse_waiver_count("18446744073709551615"), UINT64_MAX);
  for (const char* count : {"", "+", "-", "-1", "1.0", "18446744073709551616", "1 "})
    EXPECT_EQ(parse_waiver_count(count), std::nullopt) << count;
  // Accepts 4 to 40 hexadecimal digits in either case.
  EXPECT_TRUE(is_since_commit_text("abcd"));
  EXPECT_TRUE(is_since_commit_text(std::string(40, 'F')));
  EXPECT_FALSE(is_since_commit_text(std::string(41, 'a')));
  EXPECT_FALSE(is_since_commit_text("abcg"));
}

TEST(WaiverClearing, FirstEffectiveCoveringWaiverClears) {
  // One violation has no path, one lies under `src/`, and one is in `srcx/`, which shares the
  // letters but not the directory.
  const std::vector<Violation> violations = {violation("C-001", std::nullopt),
                                             violation("C-001", "src/a.rs"),
                                             violation("C-002", "srcx/a.rs")};
  const Waiver refused{.reason = "expired", .until = "2000-01-01"};
  const Waiver scoped{.reason = "scoped", .paths = std::vector<std::string>{"src/"}};
  const Waiver empty_scope{.reason = "nothing", .paths = std::vector<std::string>{}};
  const Waiver unscoped{.reason = "all"};
  const Waiver second{.reason = "again"};
  const WaiverInputs inputs{.as_of = "2026-01-01"};

  // The order of the waivers matters here. The expired one is refused, the empty scope covers
  // nothing, the scoped one takes `src/a.rs`, the unscoped one takes the two that are left, and
  // the last finds nothing to clear.
  std::vector<WaiverReport> reports =
      evaluate_waivers({refused, empty_scope, scoped, unscoped, second}, inputs, violations);
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_FALSE(reports[0].effective);
  EXPECT_TRUE(reports[0].clears.empty());
  // Being effective only means that no clause failed; a waiver can be effective and still clear
  // nothing.
  EXPECT_TRUE(reports[1].effective && reports[1].scoped && reports[1].clears.empty());
  EXPECT_EQ(reports[2].clears, (std::vector<CoupleViolation>{{"C-001", "src/a.rs"}}));
  EXPECT_EQ(reports[3].clears,
            (std::vector<CoupleViolation>{{"C-001", std::nullopt}, {"C-002", "srcx/a.rs"}}));
  EXPECT_TRUE(reports[4].clears.empty());
  EXPECT_EQ(reports[3].id, compute_waiver_id(unscoped));

  // An effective scoped waiver never clears a violation without a path.
  reports = evaluate_waivers({scoped}, inputs, violations);
  EXPECT_EQ(reports[0].clears, (std::vector<CoupleViolation>{{"C-001", "src/a.rs"}}));
}

TEST(WaiverJson, MembersAndOmissions) {
  const Waiver waiver{.reason = "r", .until = "2030-01-01"};
  // With no inputs the expiry can't be evaluated, and that alone doesn't refuse the waiver: it
  // stays effective and takes the only violation.
  std::vector<WaiverReport> reports =
      evaluate_waivers({waiver, {.reason = "plain"}}, {}, {violation("C-001", std::nullopt)});
  EXPECT_EQ(serialize_waiver_report(reports[0]).dump(),
            R"({"checks":[{"check":"expiry","declared":"2030-01-01","detail":"no input supplied",)"
            R"("outcome":"not-evaluated"}],"clears":[{"code":"C-001"}],"effective":true,"id":")" +
                reports[0].id + R"(","reason":"r","scoped":false})");
  // A waiver without clauses has no `checks` key, while `clears` is written even when empty.
  EXPECT_EQ(serialize_waiver_report(reports[1]).dump(),
            R"({"clears":[],"effective":true,"id":")" + reports[1].id +
                R"(","reason":"plain","scoped":false})");
}

}  // namespace
}  // namespace brackwell
