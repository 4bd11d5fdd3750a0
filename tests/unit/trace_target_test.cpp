// Trace targets: registry JSON text and frontmatter YAML values, the five
// kinds with their member rules and messages, and the written form.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "core/refs/trace_target.h"
#include "core/support/json_write.h"
#include "tests/support/reading.h"

namespace brackwell {
namespace {

using testing::json_outcome;
using testing::without_position;
using testing::yaml;
using testing::yaml_outcome;

// The end of the message for an unknown kind, shared so that the words and their order are written
// once. It has to match the reader's text exactly.
constexpr std::string_view kFiveKinds =
    "one of `unit`, `test`, `invariant`, `documentation`, `interface`";
// The refusal for a YAML tag found below the word that names the kind.
constexpr std::string_view kTaggedInput =
    "untagged and internally tagged enums do not support enum input";

// Compact text makes targets easy to compare. The rendering result is used unchecked, so the
// target must be one that can be rendered.
std::string written(const TraceTarget& t) {
  return *render_compact_json(write_trace_target(t));
}

// Reads JSON and compares the target's written form, which has sorted keys and a file unit spelled
// out as an object. The kind may come last, as in the second case, so members cannot be
// interpreted until it is known. An empty test selector is accepted.
TEST(TraceTarget, ReadsEveryKindFromARegistryRecord) {
  // A content selector may give its kind as a number, where 4 means file, and gains required as
  // true when that is absent. A role may be a word or an object with one key whose value is null
  // or empty. In the array form the kind comes first and the members follow in order: an interface
  // may stop after its spec, and a null holds the place of the unit when a corpus follows.
  const std::pair<std::string_view, std::string_view> cases[] = {
      // document, then the target written back
      {R"({"kind":"unit","spec":"049-compile-one-spec","unit":"src/lib.rs"})",
       R"({"kind":"unit","spec":"049-compile-one-spec","unit":{"kind":"file","path":"src/lib.rs"}})"},
      {R"({"spec":"s","unit":{"kind":"crate","id":"c"},"kind":"unit"})",
       R"({"kind":"unit","spec":"s","unit":{"id":"c","kind":"crate"}})"},
      {R"({"kind":"test","selector":""})", R"({"kind":"test","selector":""})"},
      {R"({"kind":"invariant","obligation":"049#O-3"})",
       R"({"kind":"invariant","obligation":"049#O-3"})"},
      {R"({"kind":"documentation","selector":{"kind":"spec-section","spec":"s","anchor":"a"}})",
       R"({"kind":"documentation","selector":{"anchor":"a","kind":"spec-section","required":true,"spec":"s"}})"},
      {R"({"kind":"documentation","selector":{"kind":4,"path":"README.md"}})",
       R"({"kind":"documentation","selector":{"kind":"file","path":"README.md","required":true}})"},
      {R"({"kind":"interface","role":"producer","spec":"s"})",
       R"({"kind":"interface","role":"producer","spec":"s"})"},
      {R"({"kind":"interface","role":{"consumer":null},"spec":"s","unit":"a","corpus":"c"})",
       R"({"corpus":"c","kind":"interface","role":"consumer","spec":"s","unit":{"kind":"file","path":"a"}})"},
      {R"({"kind":"interface","role":{"consumer":{}},"spec":"s","unit":null,"corpus":null})",
       R"({"kind":"interface","role":"consumer","spec":"s"})"},
      // The sequence form.
      {R"(["unit","049-compile-one-spec","src/lib.rs"])",
       R"({"kind":"unit","spec":"049-compile-one-spec","unit":{"kind":"file","path":"src/lib.rs"}})"},
      {R"(["interface","producer","049-compile-one-spec"])",
       R"({"kind":"interface","role":"producer","spec":"049-compile-one-spec"})"},
      {R"(["interface","consumer","s",null,null])",
       R"({"kind":"interface","role":"consumer","spec":"s"})"},
      {R"(["interface","consumer","s",null,"other"])",
       R"({"corpus":"other","kind":"interface","role":"consumer","spec":"s"})"},
      {R"(["documentation",["file","a"]])",
       R"({"kind":"documentation","selector":{"kind":"file","path":"a","required":true}})"},
  };
  for (const auto& [document, expected] : cases) {
    auto t = read_json_text<TraceTarget>(document);
    // Ends the test at the first refused document, since the target is used on the next line.
    ASSERT_TRUE(t) << document << ": " << t.error();
    EXPECT_EQ(written(*t), expected) << document;
  }
}

// Unlike the index records, a target refuses unknown members, and a member that belongs to another
// kind counts as unknown: an invariant has no selector. The kind is settled first, so an input
// without one reports that, whatever else is wrong with its members.
TEST(TraceTarget, RegistryRefusals) {
  // The target's own kind must be a word, so 0 and 3 are both refused, while a selector's kind may
  // be a number below 9. A null unit is an error for a unit target, though an interface takes it
  // as absent. The raw string passes the two characters of \t to JSON, which reads a tab, and a
  // path of white space counts as empty. Lengths leave out the kind: an array holding "unit" and a
  // spec has length 1. Too few and too many elements have different messages.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kind":"unit","kind":"unit"})", "duplicate field `kind`"},
      {R"({"kind":"Unit"})", fmt::format("unknown variant `Unit`, expected {}", kFiveKinds)},
      {R"({"kind":"tests"})", fmt::format("unknown variant `tests`, expected {}", kFiveKinds)},
      {R"({"kind":""})", fmt::format("unknown variant ``, expected {}", kFiveKinds)},
      {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"kind":0,"spec":"s"})", "invalid type: integer `0`, expected variant identifier"},
      {R"({"note":1,"spec":2})", "missing field `kind`"},
      {R"([])", "missing field `kind`"},
      {R"(null)", "invalid type: null, expected internally tagged enum TraceTarget"},
      {R"("unit")", "invalid type: string \"unit\", expected internally tagged enum TraceTarget"},
      {R"({"kind":"unit","spec":"s","unit":"a","note":1})",
       "unknown field `note`, expected `spec` or `unit`"},
      {R"({"kind":"unit","spec":"s","unit":null})",
       "data did not match any variant of untagged enum Repr"},
      {R"({"kind":"unit","spec":"s","unit":"\t"})", "unit path must not be empty"},
      {R"({"kind":"unit","unit":"a"})", "missing field `spec`"},
      {R"({"kind":"test","selector":7})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":"test","selector":{"kind":"spec","spec":"s"}})",
       "invalid type: map, expected a string"},
      {R"({"kind":"invariant","selector":"x"})", "unknown field `selector`, expected `obligation`"},
      {R"({"kind":"documentation","selector":{"kind":"spec","spec":"s"},"projection":"full"})",
       "unknown field `projection`, expected `selector`"},
      {R"({"kind":"documentation","selector":"x"})",
       "invalid type: string \"x\", expected internally tagged enum ContentSelector"},
      {R"({"kind":"documentation","selector":{"kind":9}})",
       "invalid value: integer `9`, expected variant index 0 <= i < 9"},
      {R"({"kind":"documentation","selector":{"kind":"file","path":"../x"}})",
       "'../x' has a '..' segment"},
      {R"({"kind":"interface"})", "missing field `role`"},
      {R"({"kind":"interface","role":"producer"})", "missing field `spec`"},
      {R"({"kind":"interface","role":"producer","spec":"s","corpus":null,"corpus":"c"})",
       "duplicate field `corpus`"},
      {R"({"kind":"interface","role":"producer","spec":"s","extra":1})",
       "unknown field `extra`, expected one of `role`, `spec`, `unit`, `corpus`"},
      {R"({"kind":"interface","role":"Producer","spec":"s"})",
       "unknown variant `Producer`, expected `producer` or `consumer`"},
      {R"({"kind":"interface","role":1,"spec":"s"})",
       "invalid type: integer `1`, expected string or map"},
      {R"({"kind":"interface","role":null,"spec":"s"})",
       "invalid type: null, expected string or map"},
      {R"({"kind":"interface","role":{"consumer":1},"spec":"s"})",
       "invalid type: integer `1`, expected unit"},
      {R"({"kind":"interface","role":{},"spec":"s"})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"interface","role":{"consumer":null,"producer":null},"spec":"s"})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"interface","role":"producer","spec":"s","corpus":5})",
       "invalid type: integer `5`, expected a string"},
      {R"(["unit","049-compile-one-spec"])",
       "invalid length 1, expected struct variant TraceTarget::Unit with 2 elements"},
      {R"(["test","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["invariant"])",
       "invalid length 0, expected struct variant TraceTarget::Invariant with 1 element"},
      {R"(["interface","producer"])",
       "invalid length 1, expected struct variant TraceTarget::Interface with 4 elements"},
      {R"(["interface","producer","s",null,null,1])",
       "invalid length 5, expected 4 elements in sequence"},
      {R"([3,"s"])", "invalid type: integer `3`, expected variant identifier"},
  };
  // Positions are removed here to keep the table about wording; the two checks after the loop
  // cover them.
  for (const auto& [document, message] : cases)
    EXPECT_EQ(without_position(json_outcome<TraceTarget>(document)), message) << document;
  // A tag problem is placed at the tag; a member problem once the target is closed.
  EXPECT_EQ(json_outcome<TraceTarget>(R"({"spec":1,"kind":"x"})"),
            fmt::format("unknown variant `x`, expected {} at line 1 column 20", kFiveKinds));
  // The number itself is at column 23; the error is at the closing brace, column 24.
  EXPECT_EQ(json_outcome<TraceTarget>(R"({"kind":"unit","spec":1})"),
            "invalid type: integer `1`, expected a string at line 1 column 24");
}

// The same targets as YAML values, which allow keys that JSON does not: numbers, booleans and
// tagged keys. A key that is a whole number selects a member by its position after the kind.
TEST(TraceTarget, FrontmatterValues) {
  // For an interface the positions are role 0, spec 1, unit 2 and corpus 3, so the case with key 3
  // sets the corpus and leaves the unit absent. A role given as 1 is the consumer. In the array
  // form the selector's kind 0 stands for spec. The second case puts kind last, in block style,
  // and wraps the unit in an object of its own.
  const std::pair<std::string_view, std::string_view> accepted[] = {
      {"{kind: unit, spec: 049-compile-one-spec, unit: src/lib.rs}",
       R"({"kind":"unit","spec":"049-compile-one-spec","unit":{"kind":"file","path":"src/lib.rs"}})"},
      {"spec: s\nunit: {unit: a}\nkind: unit\n",
       R"({"kind":"unit","spec":"s","unit":{"kind":"file","path":"a"}})"},
      // Positions name members; the tag word's own YAML tag is dropped.
      {"{kind: !w invariant, 0: O-3}", R"({"kind":"invariant","obligation":"O-3"})"},
      {"{kind: interface, role: {1: ~}, spec: s}",
       R"({"kind":"interface","role":"consumer","spec":"s"})"},
      {"{kind: interface, 0: producer, 1: s, 3: other}",
       R"({"corpus":"other","kind":"interface","role":"producer","spec":"s"})"},
      {"[documentation, {kind: 0, spec: s}]",
       R"({"kind":"documentation","selector":{"kind":"spec","required":true,"spec":"s"}})"},
      {"[interface, producer, 049-compile-one-spec]",
       R"({"kind":"interface","role":"producer","spec":"049-compile-one-spec"})"},
  };
  for (const auto& [document, expected] : accepted) {
    auto t = read_yaml_value<TraceTarget>(yaml(document));
    ASSERT_TRUE(t) << document << ": " << t.error();
    EXPECT_EQ(written(*t), expected) << document;
  }

  // The upper bound of a position depends on the kind: 1 is too high for an invariant, 2 for a
  // unit and 4 for an interface. Position 0 and the name selector are the same member, so giving
  // both is a duplicate. A negative, fractional or boolean key is no identifier at all. An
  // unquoted 110 is an integer and not a spec name, while 049-compile-one-spec is a string. Null
  // is called a unit value here, where the JSON messages say null.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"{kind: invariant, 1: O-3}", "invalid value: integer `1`, expected field index 0 <= i < 1"},
      {"{kind: interface, 4: x}", "invalid value: integer `4`, expected field index 0 <= i < 4"},
      {"{kind: unit, 2: x}", "invalid value: integer `2`, expected field index 0 <= i < 2"},
      {"{kind: test, selector: a, 0: b}", "duplicate field `selector`"},
      {"{kind: test, true: b}", "invalid type: boolean `true`, expected field identifier"},
      {"{kind: test, -1: b}", "invalid type: integer `-1`, expected field identifier"},
      {"{kind: test, 1.5: b}", "invalid type: floating point `1.5`, expected field identifier"},
      {"{kind: interface, role: {2: ~}, spec: s}",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"{kind: interface, role: Producer, spec: s}",
       "unknown variant `Producer`, expected `producer` or `consumer`"},
      {"{kind: interface, role: ~, spec: s}", "invalid type: unit value, expected string or map"},
      {"{kind: unit, spec: 110, unit: a}", "invalid type: integer `110`, expected a string"},
      {"{kind: unit, spec: s, unit: ~}", "data did not match any variant of untagged enum Repr"},
      {"{kind: unit, spec: s, unit: 2024}", "data did not match any variant of untagged enum Repr"},
      {"{kind: 3}", "invalid type: integer `3`, expected variant identifier"},
      {"{kind: Unit}",
       "unknown variant `Unit`, expected one of `unit`, `test`, `invariant`, "
       "`documentation`, `interface`"},
      {"{spec: s, note: 1}", "missing field `kind`"},
      {"[unit, 049-compile-one-spec]",
       "invalid length 1, expected struct variant TraceTarget::Unit with 2 elements"},
      {"[test, a, b]", "invalid length 2, expected 1 element in sequence"},
      {"[]", "missing field `kind`"},
      {"~", "invalid type: unit value, expected internally tagged enum TraceTarget"},
      {"unit", "invalid type: string \"unit\", expected internally tagged enum TraceTarget"},
      {"!t {kind: test, selector: x}",
       "invalid type: enum, expected internally tagged enum TraceTarget"},
      {"{kind: documentation, selector: {kind: file, path: a}, projection: full}",
       "unknown field `projection`, expected `selector`"},
      {"{kind: documentation, selector: {kind: file, path: a/../b}}",
       "'a/../b' has a '..' segment"},
      // A YAML tag anywhere inside, below the tag word, is refused.
      {"{kind: unit, spec: !s s, unit: a}", kTaggedInput},
      {"{kind: documentation, selector: {kind: file, path: !p a}}", kTaggedInput},
      {"{kind: test, !k selector: a}", kTaggedInput},
      {"[unit, s, !u a]", kTaggedInput},
  };
  // Messages are compared whole, with nothing cut off, so a position in the outcome would fail the
  // case.
  for (const auto& [document, message] : refused)
    EXPECT_EQ(yaml_outcome<TraceTarget>(yaml(document)), message) << document;
}

// Each kind is built in code, written, read back and compared, which also covers values that the
// text tables do not, such as a unit that names a symbol.
TEST(TraceTarget, WriteThenReadGivesTheSameTarget) {
  ContentSelector section;
  section.kind = SelectorKind::SpecSection;
  section.spec = "049";
  section.anchor = "a";
  // Set so that the round trip carries a projection, a member that the selectors in the text
  // tables leave out.
  section.projection = Projection::Full;
  // The two interfaces are the two extremes: one with no unit or corpus, the other with both. The
  // checks after the loop use them as elements 4 and 5, so new entries belong at the end.
  const TraceTarget targets[] = {
      {UnitTarget{"049", UnitRef::of_symbol("a::b", true)}},
      {TestTarget{""}},
      {InvariantTarget{"049#O-1"}},
      {DocumentationTarget{section}},
      {InterfaceTarget{InterfaceRole::Producer, "049", std::nullopt, std::nullopt}},
      {InterfaceTarget{InterfaceRole::Consumer, "049", UnitRef::of_crate("c"), "other"}},
  };
  for (const TraceTarget& t : targets) {
    // The indented form is used here because the other tests read compact text; white space must
    // make no difference to the result.
    std::string pretty = *render_pretty_json(write_trace_target(t));
    auto back = read_json_text<TraceTarget>(pretty);
    ASSERT_TRUE(back) << pretty << back.error();
    EXPECT_EQ(*back, t) << pretty;
    EXPECT_EQ(back->kind(), t.kind());
  }
  // Absent optional members are left out rather than written as null.
  EXPECT_EQ(written(targets[4]), R"({"kind":"interface","role":"producer","spec":"049"})");
  // Guards the comparison in the loop: an equality that held for any two interfaces would pass
  // there but fail here.
  EXPECT_NE(targets[4], targets[5]);
}

}  // namespace
}  // namespace brackwell
