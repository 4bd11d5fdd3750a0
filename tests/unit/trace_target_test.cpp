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
using testing::mapping;
using testing::node;
using testing::text;
using testing::with_tag;
using testing::without_position;
using testing::yaml_outcome;

constexpr std::string_view kFiveKinds =
    "one of `unit`, `test`, `invariant`, `documentation`, `interface`";
constexpr std::string_view kTaggedInput =
    "untagged and internally tagged enums do not support enum input";

std::string written(const TraceTarget& t) {
  return *render_compact_json(write_trace_target(t));
}

TEST(TraceTarget, ReadsEveryKindFromARegistryRecord) {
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
    ASSERT_TRUE(t) << document << ": " << t.error();
    EXPECT_EQ(written(*t), expected) << document;
  }
}

TEST(TraceTarget, RegistryRefusals) {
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
  for (const auto& [document, message] : cases)
    EXPECT_EQ(without_position(json_outcome<TraceTarget>(document)), message) << document;
  // A tag problem is placed at the tag; a member problem once the target is closed.
  EXPECT_EQ(json_outcome<TraceTarget>(R"({"spec":1,"kind":"x"})"),
            fmt::format("unknown variant `x`, expected {} at line 1 column 20", kFiveKinds));
  EXPECT_EQ(json_outcome<TraceTarget>(R"({"kind":"unit","spec":1})"),
            "invalid type: integer `1`, expected a string at line 1 column 24");
}

TEST(TraceTarget, FrontmatterValues) {
  auto unit = read_yaml_value<TraceTarget>(
      node(R"({"kind":"unit","spec":"049-compile-one-spec","unit":"src/lib.rs"})"));
  ASSERT_TRUE(unit) << unit.error();
  EXPECT_EQ(*unit,
            (TraceTarget{UnitTarget{"049-compile-one-spec", UnitRef::of_file("src/lib.rs")}}));

  // Positions name members; the tag's own YAML tag is dropped.
  auto invariant = read_yaml_value<TraceTarget>(mapping(
      {{text("kind"), with_tag(text("invariant"), "!kind")}, {Value::int_value(0), text("O-3")}}));
  ASSERT_TRUE(invariant) << invariant.error();
  EXPECT_EQ(*invariant, (TraceTarget{InvariantTarget{"O-3"}}));
  auto role = read_yaml_value<TraceTarget>(
      mapping({{text("kind"), text("interface")},
               {text("role"), mapping({{Value::int_value(1), Value::null_value()}})},
               {text("spec"), text("s")}}));
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(std::get<InterfaceTarget>(role->value).role, InterfaceRole::Consumer);

  const std::pair<Value, std::string> cases[] = {
      {mapping({{text("kind"), text("invariant")}, {Value::int_value(1), text("O-3")}}),
       "invalid value: integer `1`, expected field index 0 <= i < 1"},
      {mapping({{text("kind"), text("interface")}, {Value::int_value(4), text("x")}}),
       "invalid value: integer `4`, expected field index 0 <= i < 4"},
      {mapping({{text("kind"), text("test")},
                {text("selector"), text("a")},
                {Value::int_value(0), text("b")}}),
       "duplicate field `selector`"},
      {mapping({{text("kind"), text("test")}, {Value::boolean_value(true), text("b")}}),
       "invalid type: boolean `true`, expected field identifier"},
      {mapping({{text("kind"), text("test")}, {Value::int_value(-1), text("b")}}),
       "invalid type: integer `-1`, expected field identifier"},
      {mapping({{text("kind"), text("interface")},
                {text("role"), mapping({{Value::int_value(2), Value::null_value()}})},
                {text("spec"), text("s")}}),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {node(R"({"kind":"unit","spec":110,"unit":"a"})"),
       "invalid type: integer `110`, expected a string"},
      {node(R"({"kind":3})"), "invalid type: integer `3`, expected variant identifier"},
      {node(R"({"kind":"interface","role":null,"spec":"s"})"),
       "invalid type: unit value, expected string or map"},
      {node(R"({"spec":"s"})"), "missing field `kind`"},
      {node(R"(["unit","049-compile-one-spec"])"),
       "invalid length 1, expected struct variant TraceTarget::Unit with 2 elements"},
      {node(R"(["test","a","b"])"), "invalid length 2, expected 1 element in sequence"},
      {node("[]"), "missing field `kind`"},
      {node("null"), "invalid type: unit value, expected internally tagged enum TraceTarget"},
      {node(R"("x")"), "invalid type: string \"x\", expected internally tagged enum TraceTarget"},
      {with_tag(node(R"({"kind":"test","selector":"x"})"), "!t"),
       "invalid type: enum, expected internally tagged enum TraceTarget"},
      // A YAML tag anywhere inside, below the tag word, is refused.
      {mapping({{text("kind"), text("unit")}, {text("spec"), with_tag(text("s"), "!s")}}),
       std::string(kTaggedInput)},
      {mapping({{text("kind"), text("documentation")},
                {text("selector"), mapping({{text("kind"), text("file")},
                                            {text("path"), with_tag(text("a"), "!p")}})}}),
       std::string(kTaggedInput)},
      {mapping({{text("kind"), text("test")}, {with_tag(text("selector"), "!k"), text("a")}}),
       std::string(kTaggedInput)},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(yaml_outcome<TraceTarget>(value), message);
}

TEST(TraceTarget, WriteThenReadGivesTheSameTarget) {
  ContentSelector section;
  section.kind = SelectorKind::SpecSection;
  section.spec = "049";
  section.anchor = "a";
  section.projection = Projection::Full;
  const TraceTarget targets[] = {
      {UnitTarget{"049", UnitRef::of_symbol("a::b", true)}},
      {TestTarget{""}},
      {InvariantTarget{"049#O-1"}},
      {DocumentationTarget{section}},
      {InterfaceTarget{InterfaceRole::Producer, "049", std::nullopt, std::nullopt}},
      {InterfaceTarget{InterfaceRole::Consumer, "049", UnitRef::of_crate("c"), "other"}},
  };
  for (const TraceTarget& t : targets) {
    std::string pretty = *render_pretty_json(write_trace_target(t));
    auto back = read_json_text<TraceTarget>(pretty);
    ASSERT_TRUE(back) << pretty << back.error();
    EXPECT_EQ(*back, t) << pretty;
    EXPECT_EQ(back->kind(), t.kind());
  }
  EXPECT_EQ(written(targets[4]), R"({"kind":"interface","role":"producer","spec":"049"})");
  EXPECT_NE(targets[4], targets[5]);
}

}  // namespace
}  // namespace brackwell
