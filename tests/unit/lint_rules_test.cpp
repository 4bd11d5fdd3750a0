/*
 * Runs lint rules over spec records built in memory and compares the formatted findings, order
 * included. A LintContext joins the configuration and the records; the index rules also take a
 * LintIndex by pointer, where null stands for no committed index. Rules append to the vector they
 * are given, so a test that calls one twice clears it in between. Two further tests check the
 * helpers that read heading numbers and accept move paths.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/lint/corpus_rules.h"
#include "core/lint/lint_finding.h"
#include "core/lint/spec_rules.h"

namespace brackwell {
namespace {

SpecRecord record(std::string id) {
  SpecRecord r;
  // The path has to be built before id is moved from on the next line.
  r.spec_path = "specs/" + id + "/spec.md";
  r.id = std::move(id);
  return r;
}

std::vector<std::string> lines(const std::vector<Violation>& findings) {
  std::vector<std::string> out;
  for (const Violation& v : findings) out.push_back(format_lint_line(v));
  return out;
}

const std::string kUnwitnessedTail =
    ", which is in no content hash: its contents can change without staling any shard. Either "
    "add a covering glob to [index] extra_hashed_inputs, which records the file in the index's "
    "inputs record (codebase-index/inputs.json), so every edit to it is a governance change that "
    "rewrites that record (right for a few governance files, wrong for a tree of source), or "
    "claim a section or symbol unit, which is hashed through its span and stales only this "
    "spec's shard";

TEST(LintIndexRules, UnwitnessedClaims) {
  const std::vector<SpecRecord> records = {record("049-a")};
  const Config config;
  const LintContext context("/nonexistent", config, records);
  LintIndex index;
  // The last member marks a claim as allowed, which silences it. 077-gone has no record, so its
  // finding has no spec path and shows a dash.
  index.unwitnessed_claims = {{"049-a", "docs/a.md", false},
                              {"049-a", "docs/allowed.md", true},
                              {"077-gone", "x.txt", false}};
  std::vector<Violation> findings;
  lint_unwitnessed_claims(context, &index, findings);
  EXPECT_EQ(lines(findings),
            (std::vector<std::string>{
                "  L-008 [warning] [specs/049-a/spec.md] spec '049-a' claims 'docs/a.md'" +
                    kUnwitnessedTail,
                "  L-008 [warning] [-] spec '077-gone' claims 'x.txt'" + kUnwitnessedTail}));

  findings.clear();
  // With no index there are no claims to judge, and the rule stays silent.
  lint_unwitnessed_claims(context, nullptr, findings);
  EXPECT_TRUE(findings.empty());
}

TEST(LintCorpusRules, UnitsEstablishedTwiceInTheOrderOfTheirText) {
  // Established in an order unlike the units' text, so that neither the
  // records' order nor a grouping's own order can pass for the text's.
  SpecRecord a = record("049-a");
  // z.rs, a.rs, d/ and crate::x are shared with 050-b and will be reported. m.rs is handed over
  // and once.rs is shared with a retired spec, so neither is.
  a.establishes = {UnitRef::of_file("z.rs"), UnitRef::of_symbol("crate::x"),
                   UnitRef::of_file("a.rs"), UnitRef::of_directory("d/"),
                   UnitRef::of_file("m.rs"), UnitRef::of_file("once.rs")};
  // Planned here but not in 050-b, so the two p.rs units differ and give no finding.
  a.establishes.push_back(UnitRef::of_file("p.rs", true));
  SpecRecord b = record("050-b");
  // A text its kind does not compare leaves it the same unit; `planned`
  // makes another.
  UnitRef z_with_stray_id = UnitRef::of_file("z.rs");
  z_with_stray_id.id = "stray";
  b.establishes = {
      UnitRef::of_file("m.rs"),    UnitRef::of_file("a.rs"),       z_with_stray_id,
      UnitRef::of_directory("d/"), UnitRef::of_symbol("crate::x"), UnitRef::of_file("p.rs")};
  // Hands m.rs over from 049-a: that unit keeps one owner.
  b.supersedes = {SupersedeItem{SupersedeScoped{
      .spec = "049-a", .scope = SupersedeScope::Partial, .unit = UnitRef::of_file("m.rs")}}};
  // A retired spec is not live, so its claim to once.rs does not count and 049-a stays the one
  // owner.
  SpecRecord gone = record("051-gone");
  gone.status = Status::Retired;
  gone.establishes = {UnitRef::of_file("once.rs")};
  SpecRecord c = record("052-c");
  c.establishes = {UnitRef::of_symbol("crate::x")};
  const std::vector<SpecRecord> records = {a, b, gone, c};
  const Config config;
  const LintContext context("/nonexistent", config, records);
  std::vector<Violation> findings;
  lint_established_twice(context, findings);
  const std::string tail =
      "; a split hands a unit over with a partial `supersedes` naming it, which leaves one owner";
  // Builds the line expected for one owner. The ids name all live owners of the unit, and each
  // owner gets its own finding.
  auto line = [&](std::string_view id, std::string_view unit, std::string_view ids) {
    return fmt::format(
        "  L-018 [warning] [specs/{}/spec.md] unit {} is established by more than "
        "one live spec ({}){}",
        id, unit, ids, tail);
  };
  // Findings sort by this JSON text, where the kind comes first: directory, file, symbol, and a.rs
  // before z.rs within file. Three units with two owners and the symbol with three make 9 lines.
  const std::string dir = R"({"kind":"directory","path":"d/"})";
  const std::string file_a = R"({"kind":"file","path":"a.rs"})";
  const std::string file_z = R"({"kind":"file","path":"z.rs"})";
  const std::string symbol = R"({"kind":"symbol","id":"crate::x"})";
  EXPECT_EQ(lines(findings), (std::vector<std::string>{
                                 line("049-a", dir, "049-a, 050-b"),
                                 line("050-b", dir, "049-a, 050-b"),
                                 line("049-a", file_a, "049-a, 050-b"),
                                 line("050-b", file_a, "049-a, 050-b"),
                                 line("049-a", file_z, "049-a, 050-b"),
                                 line("050-b", file_z, "049-a, 050-b"),
                                 line("049-a", symbol, "049-a, 050-b, 052-c"),
                                 line("050-b", symbol, "049-a, 050-b, 052-c"),
                                 line("052-c", symbol, "049-a, 050-b, 052-c"),
                             }));
}

TEST(LintIndexRules, PlannedUnits) {
  SpecRecord complete = record("049-a");
  complete.implementation = Implementation::Complete;
  // The two planned units clash with the completion and give L-011; b.rs carries no flag and gives
  // nothing.
  complete.establishes = {UnitRef::of_symbol("crate::run", true), UnitRef::of_file("a.rs", true),
                          UnitRef::of_file("b.rs")};
  SpecRecord pending = record("050-b");
  // 050-b is not marked complete, so its planned units can raise L-012 but not L-011.
  pending.establishes = {UnitRef::of_file("a.rs", true), UnitRef::of_file("c.rs", true)};
  const std::vector<SpecRecord> records = {complete, pending};
  const Config config;
  const LintContext context("/nonexistent", config, records);

  // Resolved anywhere in the index, by whatever spec; a unit without locations does not count.
  LintIndex index;
  TraceMapping other;
  other.spec_id = "077-other";
  // This entry belongs to another spec, is a mere reference and lacks the planned flag, yet it is
  // enough to count a.rs as resolved for both 049-a and 050-b.
  other.resolved_units = {{UnitRef::of_file("a.rs"), RelationKind::References, false, {{"a.rs"}}}};
  TraceMapping unresolved;
  unresolved.spec_id = "050-b";
  // The empty list of locations leaves c.rs unresolved, so its planned flag draws no warning.
  unresolved.resolved_units = {
      {UnitRef::of_file("c.rs", true), RelationKind::Establishes, true, {}}};
  const std::vector<TraceMapping> mappings = {other, unresolved};
  index.mappings = mappings;

  const std::string l011 =
      " is still marked planned: completion asserts the work is done and a planned unit "
      "asserts it is not. Drop the flag, or the completion";
  const std::string l012 =
      " planned, and it now resolves: drop the flag. The claim is unaffected either way, this is "
      "a signal about the frontmatter";
  std::vector<Violation> findings;
  lint_planned_units(context, &index, findings);
  EXPECT_EQ(lines(findings),
            (std::vector<std::string>{
                "  L-011 [error] [specs/049-a/spec.md] spec '049-a' is implementation: complete "
                "while unit 'crate::run'" +
                    l011,
                "  L-011 [error] [specs/049-a/spec.md] spec '049-a' is implementation: complete "
                "while unit 'a.rs'" +
                    l011,
                "  L-012 [warning] [specs/049-a/spec.md] spec '049-a' marks unit 'a.rs'" + l012,
                "  L-012 [warning] [specs/050-b/spec.md] spec '050-b' marks unit 'a.rs'" + l012}));

  // Without a committed index only L-011 can fire.
  findings.clear();
  lint_planned_units(context, nullptr, findings);
  // The two that remain are crate::run and a.rs of 049-a, which follow from the record alone.
  EXPECT_EQ(findings.size(), 2u);
  for (const Violation& v : findings) EXPECT_EQ(v.code, "L-011");
}

TEST(LintIndexRules, HeadingNumbers) {
  // A number is the run of digits and dots at the start and has to begin with a digit. Dots at its
  // end are dropped, so 3.2. gives 3.2 and 1.. gives 1.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"3.2. Scope", "3.2"},   {"12", "12"}, {".5 x", std::nullopt},
      {"Scope", std::nullopt}, {"1..", "1"}, {"", std::nullopt},
  };
  for (const auto& [heading, number] : cases) {
    std::optional<std::string_view> got = heading_number(heading);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, number) << heading;
  }
}

TEST(LintSpecRules, OrdinalsAreZeroPaddedToThreeDigits) {
  Config config;
  config.lint.require_ordinal_monotonic_depends_on = true;
  SpecRecord r = record("7-x");
  r.establishes = {UnitRef::of_file("a.rs")};
  r.section_headings = {"Scope"};
  // The number before the dash is compared with 7: 12 and 1234 are reported, while 3 is lower and
  // passes. abc-x has no number and the twenty nines do not fit in 64 bits; neither gives a
  // finding.
  r.depends_on = {"12-y", "abc-x", "1234-z", "99999999999999999999-big", "3-ok"};
  const std::vector<SpecRecord> records = {r};
  const LintContext context("/nonexistent", config, records);
  std::vector<Violation> findings;
  lint_spec_record(context, r, findings);
  const std::string tail = ": a dependency points backward in filing order";
  EXPECT_EQ(lines(findings),
            (std::vector<std::string>{
                "  L-007 [error] [specs/7-x/spec.md] spec '7-x' depends_on '12-y', which is not a "
                "lower ordinal (012 >= 007)" +
                    tail,
                "  L-007 [error] [specs/7-x/spec.md] spec '7-x' depends_on '1234-z', which is not "
                "a lower ordinal (1234 >= 007)" +
                    tail}));
}

TEST(LintSpecRules, CheckedMovePaths) {
  // A path is accepted when it is not empty, not absolute and has no .. component. Whole
  // components are compared, so a/..b passes, while a/../b fails even though it would resolve to
  // b.
  const std::pair<std::string, bool> cases[] = {
      {"a.md", true},   {"./a/b", true},   {"a//b", true},  {"", false},     {"/abs", false},
      {"../up", false}, {"a/../b", false}, {"a/..", false}, {"a/..b", true},
  };
  for (const auto& [path, checked] : cases) EXPECT_EQ(is_checked_move_path(path), checked) << path;
}

}  // namespace
}  // namespace brackwell
