// `registry traceability` over a registry held in memory: the state and
// detail of every kind of target, the filters, the order, the summary and
// both printed forms.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/queries/traceability.h"
#include "core/support/error_value.h"
#include "core/support/json_write.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// Unwraps the render result directly, so the tests can compare whole JSON documents as single-line
// strings.
std::string compact_trace_json(const Json& value) {
  return render_compact_json(value).value();
}

// The id is copied rather than moved because the path is built from it too: "011-b" gives
// "specs/011-b/spec.md". The record starts with no obligations, claims or declarations.
SpecRecord trace_spec(std::string id) {
  SpecRecord record;
  record.id = id;
  record.spec_path = "specs/" + id + "/spec.md";
  return record;
}

Obligation trace_obligation(std::string id, ObligationKind kind, bool withdrawn = false) {
  Obligation out;
  out.id = std::move(id);
  out.kind = kind;
  out.withdrawn = withdrawn;
  return out;
}

// The relation kind is fixed to ImplementedBy, so the declarations in these tests differ only in
// id, source, target and withdrawal.
TraceDeclaration trace_declare(std::string id, std::string source, TraceTarget target,
                               bool withdrawn = false) {
  return {std::move(id), std::move(source), TraceRelationKind::ImplementedBy, std::move(target),
          withdrawn};
}

// Puts the same text in the path, id and spec fields, so one helper serves file, symbol, module
// and spec selectors alike.
TraceTarget doc_target(SelectorKind kind, std::string text) {
  ContentSelector selector;
  selector.kind = kind;
  selector.path = selector.id = selector.spec = text;
  return TraceTarget{DocumentationTarget{selector}};
}

// Holds the registry and index that a query reads. SetUp fills both before each test, and a test
// may then replace declarations in the registry before it asks. Nothing is written under the
// temporary directory: the probe built in query() stands in for looking at content, so "docs/a.md"
// resolves without any such file.
class TraceabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SpecRecord a = trace_spec("001-a");
    // An invariant target can meet each of these three: "inv" resolves (t04), "req" exists but is
    // of the wrong kind (t05), and "old" is withdrawn (t06).
    a.obligations = {trace_obligation("req", ObligationKind::Requirement),
                     trace_obligation("inv", ObligationKind::Invariant),
                     trace_obligation("old", ObligationKind::Invariant, true)};
    // This planned claim is what sets t09 apart from t10. Both units have an index entry without
    // locations, but only "a::planned" is reported as planned and not present.
    a.establishes = {UnitRef::of_symbol("a::planned", true)};
    // A consumer target is matched on name and spec together. "other" / "010-x" matches once and
    // resolves (t19), the repeated "twice" / "010-y" is ambiguous (t20), and "other" / "010-z"
    // matches nothing (t21).
    a.interface_references = {{"other", "010-x", "", {}, "", {}},
                              {"twice", "010-y", "", {}, "", {}},
                              {"twice", "010-y", "", {}, "", {}}};
    const UnitRef f = UnitRef::of_symbol("a::f");
    // Ids rise with position, so the relation at index i of an unfiltered report is t(i+1); the
    // tests that index into the report depend on this. t01 and t11 share a target in a spec that
    // does not exist, yet t01 is reported as withdrawn: withdrawal is judged before the target is
    // looked up.
    a.traceability = {
        trace_declare("t01", "001-a#req", TraceTarget{UnitTarget{"009-none", f}}, true),
        trace_declare("t02", "req", TraceTarget{InvariantTarget{"001-a#inv"}}),
        trace_declare("t03", "001-a#old", TraceTarget{InvariantTarget{"001-a#inv"}}),
        trace_declare("t04", "001-a#req", TraceTarget{InvariantTarget{"001-a#inv"}}),
        trace_declare("t05", "001-a#req", TraceTarget{InvariantTarget{"001-a#req"}}),
        trace_declare("t06", "001-a#req", TraceTarget{InvariantTarget{"001-a#old"}}),
        trace_declare("t07", "001-a#req", TraceTarget{UnitTarget{"001-a", f}}),
        trace_declare("t08", "001-a#req",
                      TraceTarget{UnitTarget{"001-a", UnitRef::of_symbol("a::g")}}),
        trace_declare("t09", "001-a#req",
                      TraceTarget{UnitTarget{"001-a", UnitRef::of_symbol("a::planned", true)}}),
        trace_declare("t10", "001-a#req",
                      TraceTarget{UnitTarget{"001-a", UnitRef::of_symbol("a::lost")}}),
        trace_declare("t11", "001-a#req", TraceTarget{UnitTarget{"009-none", f}}),
        trace_declare("t12", "001-a#req", TraceTarget{TestTarget{"cargo test"}}),
        trace_declare("t13", "001-a#req", doc_target(SelectorKind::File, "docs/a.md")),
        trace_declare("t14", "001-a#req", doc_target(SelectorKind::File, "docs/missing.md")),
        trace_declare("t15", "001-a#req", doc_target(SelectorKind::File, "docs/huge.md")),
        trace_declare("t16", "001-a#req", doc_target(SelectorKind::Symbol, "a::twice")),
        trace_declare("t17", "001-a#req", doc_target(SelectorKind::Spec, "011")),
        trace_declare("t18", "001-a#req",
                      TraceTarget{InterfaceTarget{InterfaceRole::Producer, "001-a", f, "other"}}),
        trace_declare("t19", "001-a#req",
                      TraceTarget{InterfaceTarget{InterfaceRole::Consumer, "010-x", {}, "other"}}),
        trace_declare("t20", "001-a#req",
                      TraceTarget{InterfaceTarget{InterfaceRole::Consumer, "010-y", {}, "twice"}}),
        trace_declare("t21", "001-a#req",
                      TraceTarget{InterfaceTarget{InterfaceRole::Consumer, "010-z", {}, "other"}}),
        trace_declare("t22", "001-a#req",
                      TraceTarget{InterfaceTarget{InterfaceRole::Producer, "001-a", f, {}}}),
        trace_declare("t23", "001-a#req", doc_target(SelectorKind::Module, "a")),
        trace_declare("t24", "001-a#req",
                      TraceTarget{UnitTarget{"001-a", UnitRef::of_symbol("a::two")}}),
    };
    // Two specs share the ordinal 011, so the bare "011" is ambiguous both as a spec selector
    // (t17) and as a filter, while "001" names one spec.
    registry.specs = {std::move(a), trace_spec("011-b"), trace_spec("011-c")};

    TraceMapping mapping;
    mapping.spec_id = "001-a";
    const ResolvedLocation here{"src/a.rs", LineSpan{1, 2}};
    // Ambiguity counts distinct locations, not entries. "a::f" appears under two relations at the
    // same place and resolves (t07), while "a::two" appears in src/a.rs and src/b.rs and so binds
    // 2 targets (t24). The entry marked false for "a::g" does not count as a claim (t08).
    mapping.resolved_units = {
        {f, RelationKind::Establishes, true, {here}},
        {f, RelationKind::Extends, true, {here}},
        {UnitRef::of_symbol("a::g"), RelationKind::Establishes, false, {here}},
        {UnitRef::of_symbol("a::planned", true), RelationKind::Establishes, true, {}},
        {UnitRef::of_symbol("a::lost"), RelationKind::Establishes, true, {}},
        {UnitRef::of_symbol("a::two"), RelationKind::Establishes, true, {here}},
        {UnitRef::of_symbol("a::two"), RelationKind::Extends, true, {{"src/b.rs", {}}}},
    };
    index.traceability.mappings = {mapping};
  }

  // Passing false for with_index hands the query a null index, which is how a missing or stale
  // index is presented to it.
  Result<TraceabilityReport> query(const TraceFilters& filters = {}, bool with_index = true) {
    // The return type is spelled out because the branches return an omission, an error and an
    // optional, from which a lambda could not deduce a single type.
    SelectorProbe probe =
        [&](const ContentSelector& selector) -> Result<std::optional<SelectorOmission>> {
      ++probes;
      if (selector.kind == SelectorKind::Test)
        return SelectorOmission{ContentOmissionReason::UnsupportedSelector, "no tests"};
      // A refused error is turned into an ambiguous judgement with this message as its detail
      // (t16). The usage error below becomes unresolved (t23), so neither stops the query.
      if (selector.kind == SelectorKind::Symbol)
        return fail(CommandError::refused("symbol selector 'a::twice' is ambiguous"));
      if (selector.kind == SelectorKind::Module) return fail(CommandError::usage("bad module"));
      if (selector.path == "docs/missing.md")
        return SelectorOmission{ContentOmissionReason::MissingContent, "path gone"};
      // Content that is too big is still there, so t15 comes out resolved and without a detail,
      // unlike the missing file of t14.
      if (selector.path == "docs/huge.md")
        return SelectorOmission{ContentOmissionReason::ItemExceedsByteBudget, "big"};
      // An empty optional means that nothing was left out, which makes the target resolved. Spec
      // selectors would get this answer too, yet t17 is ambiguous, so that judgement comes from
      // the registry and not from the probe.
      return std::optional<SelectorOmission>();
    };
    return query_traceability(config, dir.path(), registry, with_index ? &index : nullptr, filters,
                              probe);
  }

  // "id state (detail)" for each relation.
  static std::vector<std::string> states(const TraceabilityReport& report) {
    std::vector<std::string> out;
    for (const TracedRelation& relation : report.relations) {
      std::string line =
          relation.declaration.id + " " + std::string(trace_state_name(relation.judgement.state));
      if (relation.judgement.detail) line += " (" + *relation.judgement.detail + ")";
      out.push_back(line);
    }
    return out;
  }

  TempDir dir;
  Config config;
  RegistryDocument registry;
  CodebaseIndex index;
  int probes = 0;
};

TEST_F(TraceabilityTest, EveryKindOfTargetAndItsDetail) {
  auto report = query();
  ASSERT_TRUE(report) << format_command_error(report.error());
  EXPECT_EQ(
      states(*report),
      (std::vector<std::string>{
          "t01 withdrawn (the relation is withdrawn)",
          "t02 unresolved (source 'req' does not resolve)",
          "t03 withdrawn (source '001-a#old' is withdrawn)",
          "t04 resolved",
          "t05 unresolved ('001-a#req' resolves to a requirement obligation, not an invariant)",
          "t06 withdrawn (invariant '001-a#old' is withdrawn)",
          "t07 resolved",
          "t08 unresolved ('001-a' does not claim this unit)",
          "t09 unresolved ('001-a' claims this unit as planned; it is not present)",
          "t10 unresolved (the claimed unit does not resolve in the index)",
          "t11 unresolved (no spec '009-none' in the registry)",
          "t12 unsupported (no tests)",
          "t13 resolved",
          "t14 unresolved (path gone)",
          "t15 resolved",
          "t16 ambiguous (symbol selector 'a::twice' is ambiguous)",
          "t17 ambiguous (spec '011' names 2 specs (011-b, 011-c))",
          "t18 unknown (the interface names neither or both of its forms)",
          "t19 resolved",
          "t20 ambiguous ('001-a' declares 2 interface references to 'twice' / '010-y')",
          "t21 unresolved ('001-a' declares no interface reference to 'other' / '010-z')",
          "t22 resolved",
          "t23 unresolved (bad module)",
          "t24 ambiguous (the claimed unit binds 2 distinct indexed targets)",
      }));
  // The counts follow the order resolved, unresolved, ambiguous, unsupported, unknown, withdrawn.
  // They add up to the 24 declarations: 6 + 9 + 4 + 1 + 1 + 3.
  EXPECT_EQ(report->summary, (std::array<uint64_t, 6>{6, 9, 4, 1, 1, 3}));
  // Index 17 is t18, a producer that gives both a unit and a name. Giving just the unit (t22) is
  // valid, so the identity says "invalid" in place of a form it cannot choose.
  EXPECT_EQ(report->relations[17].target_identity, "interface:producer:invalid:001-a");
  EXPECT_EQ(report->relations[11].target_identity, R"(test:{"id":"cargo test","kind":"test"})");
}

TEST_F(TraceabilityTest, WithoutAFreshIndexUnitsAreUnknown) {
  auto report = query({}, false);
  ASSERT_TRUE(report) << format_command_error(report.error());
  std::vector<std::string> got = states(*report);
  const std::string unknown = " unknown (no fresh committed codebase index is available)";
  // These are t07 to t10, t16 and t22 to t24: unit targets, the producer that names a unit, and
  // the symbol and module selectors. The last two no longer show the probe's error text, so the
  // lack of an index decides them first.
  for (size_t i : {6, 7, 8, 9, 15, 21, 22, 23})
    EXPECT_EQ(got[i], report->relations[i].declaration.id + unknown);
  // A missing spec is known from the registry alone, so it is still reported as unresolved when
  // there is no index.
  EXPECT_EQ(got[10], "t11 unresolved (no spec '009-none' in the registry)");
}

TEST_F(TraceabilityTest, Filters) {
  // The filter fields are spec, obligation and state, in that order. The three matches are t01,
  // t03 and t06, withdrawn through the relation, its source and its target.
  auto withdrawn = query({std::nullopt, std::nullopt, TraceState::Withdrawn});
  ASSERT_TRUE(withdrawn);
  EXPECT_EQ(withdrawn->relations.size(), 3u);
  // The spec part of an obligation may be shortened to its full ordinal, but "1" is not accepted
  // for "001". Only the second query, with "001#old", finds t03.
  auto by_source = query({"001", "1#old", std::nullopt});
  ASSERT_FALSE(by_source);
  by_source = query({"001", "001#old", std::nullopt});
  ASSERT_TRUE(by_source) << format_command_error(by_source.error());
  EXPECT_EQ(states(*by_source),
            (std::vector<std::string>{"t03 withdrawn (source '001-a#old' is withdrawn)"}));
  // A spec without declarations is a valid, empty answer and not an error. The text form says so
  // in one line, and the JSON keeps all six counts at zero.
  auto none = query({"011-b", std::nullopt, std::nullopt});
  ASSERT_TRUE(none);
  EXPECT_EQ(render_traceability(*none), (std::vector<std::string>{"(no declarations)"}));
  EXPECT_EQ(compact_trace_json(traceability_report_json(*none)),
            R"({"relations":[],"summary":{"ambiguous":0,"resolved":0,"unknown":0,)"
            R"("unresolved":0,"unsupported":0,"withdrawn":0},"traceabilityVersion":"1.0.0"})");

  struct Case {
    TraceFilters filters;
    std::string error;
  };
  // A reference with no '#' or with two is a usage error, while the well-formed "099#x" gets as
  // far as the lookup and fails as not found.
  const Case failures[] = {
      {{"099", {}, {}}, "not found: no spec '099' in the registry"},
      {{"011", {}, {}},
       "refused: spec '011' is ambiguous: 2 specs share that ordinal (011-b, 011-c)"},
      {{{}, "001-a", {}},
       "usage error: --obligation '001-a' is not a qualified <spec-id>#<obligation-id> reference"},
      {{{}, "001-a#x#y", {}},
       "usage error: --obligation '001-a#x#y' is not a qualified <spec-id>#<obligation-id> "
       "reference"},
      {{{}, "099#x", {}}, "not found: no spec '099' in the registry"},
  };
  for (const Case& c : failures) {
    auto failed = query(c.filters);
    // Must be an ASSERT: the next line reads the error, which exists only if the query failed.
    ASSERT_FALSE(failed) << c.error;
    EXPECT_EQ(format_command_error(failed.error()), c.error);
  }
  // State names are matched with case, so "Resolved" is turned down although "resolved" is valid.
  EXPECT_EQ(format_command_error(parse_trace_state("Resolved").error()),
            "usage error: --state 'Resolved' is not one of resolved, unresolved, ambiguous, "
            "unsupported, unknown, withdrawn");
}

TEST_F(TraceabilityTest, OtherProbeErrorsEndTheQuery) {
  registry.specs[0].traceability = {
      trace_declare("t", "001-a#req", doc_target(SelectorKind::File, "x")),
      trace_declare("s", "001-a#req", doc_target(SelectorKind::File, "x"))};
  SelectorProbe failing = [](const ContentSelector&) -> Result<std::optional<SelectorOmission>> {
    return fail(CommandError::io("disk"));
  };
  // Calls the query directly because query() would install its own probe. An io error says nothing
  // about the target, so it fails the whole query instead of becoming the state of one relation.
  auto report = query_traceability(config, dir.path(), registry, &index, {}, failing);
  ASSERT_FALSE(report);
  EXPECT_EQ(format_command_error(report.error()), "io error: disk");
}

TEST_F(TraceabilityTest, OrderAndTextLines) {
  // Declared as b then a, but expected as a then b: relations are ordered by declaring spec and
  // then by id. The "a" of 011-b therefore comes after the "b" of 001-a.
  registry.specs[0].traceability = {
      trace_declare("b", "001-a#req", TraceTarget{TestTarget{"x"}}),
      trace_declare("a", "001-a#req", TraceTarget{InvariantTarget{"001-a#inv"}})};
  // The declaring spec and the source's spec can differ: 011-b declares this relation for an
  // obligation of 001-a, and its identity uses 011-b.
  registry.specs[1].traceability = {
      trace_declare("a", "001-a#inv", TraceTarget{InvariantTarget{"001-a#inv"}})};
  auto report = query();
  ASSERT_TRUE(report);
  // The state is padded to the width of "unsupported", 11 characters, plus two spaces. A detail
  // follows in parentheses only where there is one.
  EXPECT_EQ(render_traceability(*report),
            (std::vector<std::string>{
                "resolved     001-a#trace:a  001-a#req implemented-by -> invariant:001-a#inv",
                "unsupported  001-a#trace:b  001-a#req implemented-by -> "
                "test:{\"id\":\"x\",\"kind\":\"test\"}  (no tests)",
                "resolved     011-b#trace:a  001-a#inv implemented-by -> invariant:001-a#inv"}));
  // Index 1 is "b" after sorting. Its target identity is itself JSON text, hence the escaped
  // quotes inside the string.
  Json relation = traceability_report_json(*report)["relations"][1];
  EXPECT_EQ(compact_trace_json(relation),
            R"({"declaredBy":"001-a","detail":"no tests","id":"b","identity":"001-a#trace:b",)"
            R"("obligation":"001-a#req","relation":"implemented-by","state":"unsupported",)"
            R"("target":{"kind":"test","selector":"x"},)"
            R"("targetIdentity":"test:{\"id\":\"x\",\"kind\":\"test\"}","withdrawn":false})");
}

}  // namespace
}  // namespace brackwell
