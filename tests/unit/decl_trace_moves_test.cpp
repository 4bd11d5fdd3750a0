// Trace declarations and the registry form of declared moves.

#include <gtest/gtest.h>

#include <string>

#include "core/decl/moves.h"
#include "core/decl/trace.h"
#include "tests/support/read_outcome.h"

namespace brackwell {
namespace {

using testing::json_message;
using testing::read_yaml_text;
using testing::yaml_outcome;

using Case = testing::ReadCase;

// A flow-mapping member without its own braces, so a test can join more members to it with commas.
constexpr const char* kTarget = "target: {kind: invariant, obligation: 001-a#inv-1}";

// Turns comma-separated members into one YAML flow mapping; the caller supplies the commas between
// them.
std::string declaration(std::string members) {
  return "{" + members + "}";
}

TEST(DeclTrace, FromFrontmatter) {
  // The text leaves out withdrawn, so the check below that it is false pins the default for an
  // absent key.
  auto d = read_yaml_text<TraceDeclaration>(
      declaration(std::string(kTarget) + ", id: t-1, obligation: inv-1, relation: tested-by"));
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->relation, TraceRelationKind::TestedBy);
  EXPECT_EQ(d->target.kind(), TraceTargetKind::Invariant);
  EXPECT_FALSE(d->withdrawn);
  // Here the relation is a YAML tag with no value, and it selects an enum value just as the plain
  // string did above. The empty id is accepted too: reading fixes only the type of an id, not its
  // content.
  d = read_yaml_text<TraceDeclaration>(
      declaration(std::string(kTarget) +
                  ", id: \"\", obligation: o, relation: !consumed-by , withdrawn: true"));
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->relation, TraceRelationKind::ConsumedBy);
  EXPECT_TRUE(d->withdrawn);

  const std::string six =
      "one of `implemented-by`, `tested-by`, `enforced-by`, `documented-by`, `produced-by`, "
      "`consumed-by`";
  // Null reads as an empty mapping, so the first absent field is reported. With several fields
  // absent, one is named: {id: a, obligation: o} lacks relation and target, and the error names
  // relation. A bad value or unknown key is reported ahead of absent fields, as {id: 7} shows.
  // Relation names must match exactly in case and hyphens, and yes is a string, not a boolean.
  const Case cases[] = {
      {"~", "missing field `id`"},
      {"t-1", "invalid type: string \"t-1\", expected struct TraceDeclaration"},
      {"[a]", "invalid type: sequence, expected struct TraceDeclaration"},
      {"{id: a, obligation: o}", "missing field `relation`"},
      {"{id: a, relation: tested-by}", "missing field `obligation`"},
      {"{id: 7}", "invalid type: integer `7`, expected a string"},
      {"{id: a, obligation: o, relation: tested_by}",
       "unknown variant `tested_by`, expected " + six},
      {"{id: a, obligation: o, relation: Tested-By}",
       "unknown variant `Tested-By`, expected " + six},
      {"{id: a, obligation: o, relation: ~}",
       "invalid type: unit value, expected a Value::Tagged enum"},
      {"{id: a, withdrawn: ~}", "invalid type: unit value, expected a boolean"},
      {"{id: a, withdrawn: yes}", "invalid type: string \"yes\", expected a boolean"},
      {"{id: a, note: n}",
       "unknown field `note`, expected one of `id`, `obligation`, `relation`, `target`, "
       "`withdrawn`"},
      {"{id: a, target: !t {kind: test, selector: s}}",
       "invalid type: enum, expected internally tagged enum TraceTarget"},
      {"{id: a, target: ~}",
       "invalid type: unit value, expected internally tagged enum TraceTarget"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(yaml_outcome<TraceDeclaration>(c.text), c.outcome) << c.text;
}

TEST(DeclTrace, RegistryFormRoundTrips) {
  // Withdrawn is false here, and the expected text below has no such key: the writer emits it only
  // when true. Keys come out in alphabetical order at each level.
  TraceDeclaration d{"t-1", "001-a#r-1", TraceRelationKind::ImplementedBy,
                     TraceTarget{UnitTarget{"001-a", UnitRef::of_symbol("crate::f")}}, false};
  Json written = serialize_trace_declaration(d);
  EXPECT_EQ(written.dump(),
            R"({"id":"t-1","obligation":"001-a#r-1","relation":"implemented-by",)"
            R"("target":{"kind":"unit","spec":"001-a","unit":{"id":"crate::f","kind":"symbol"}}})");
  // Indented output goes through the reader here and compact output further down, so layout must
  // not affect the result.
  auto back = read_json_text<TraceDeclaration>(written.dump(2));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, d);

  // A true withdrawn has to be written out, or reading it back would give the default false and
  // the comparison would fail.
  d.withdrawn = true;
  d.relation = TraceRelationKind::EnforcedBy;
  d.target = TraceTarget{InvariantTarget{"001-a#inv"}};
  written = serialize_trace_declaration(d);
  EXPECT_EQ(written["withdrawn"], true);
  back = read_json_text<TraceDeclaration>(written.dump());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, d);

  // The reader takes more than the writer produces: a relation as a one-key object with a null
  // value, and an explicit false for withdrawn. In the second row the unknown relation is reported
  // although target is absent as well.
  const Case cases[] = {
      {R"({"id":"a","obligation":"o","relation":{"tested-by":null},)"
       R"("target":{"kind":"test","selector":"s"},"withdrawn":false})",
       "ok"},
      {R"({"id":"a","obligation":"o","relation":"tested_by"})",
       "unknown variant `tested_by`, expected one of `implemented-by`, `tested-by`, "
       "`enforced-by`, `documented-by`, `produced-by`, `consumed-by`"},
      {R"({"id":"a","obligation":"o"})", "missing field `relation`"},
      {R"({"id":"a","detail":1})",
       "unknown field `detail`, expected one of `id`, `obligation`, `relation`, `target`, "
       "`withdrawn`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_message<TraceDeclaration>(c.text), c.outcome) << c.text;
}

// An absent destination is written as an explicit null, while an absent answered_by leaves its key
// out.
TEST(DeclMoves, RegistryFormKeepsToOnARemoval) {
  MoveDeclaration removal{MovePaths{std::string("old.rs")}, std::nullopt, MoveKind::Removed,
                          std::nullopt};
  EXPECT_EQ(serialize_move_declaration(removal).dump(),
            R"({"from":"old.rs","kind":"removed","to":null})");
  auto back = read_json_text<MoveDeclaration>(serialize_move_declaration(removal).dump());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, removal);

  // The registry key is answeredBy, whereas the C++ member is answered_by.
  removal.answered_by = "031-new";
  EXPECT_EQ(serialize_move_declaration(removal).dump(),
            R"({"answeredBy":"031-new","from":"old.rs","kind":"removed","to":null})");

  // A one-element list must stay a list: from is written as ["a"], not "a", unlike the bare string
  // of the removal above.
  MoveDeclaration split{MovePaths{std::vector<std::string>{"a"}},
                        MovePaths{std::vector<std::string>{"b", "c"}}, MoveKind::Split,
                        std::nullopt};
  EXPECT_EQ(serialize_move_declaration(split).dump(),
            R"({"from":["a"],"kind":"split","to":["b","c"]})");
  back = read_json_text<MoveDeclaration>(serialize_move_declaration(split).dump());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, split);
}

}  // namespace
}  // namespace brackwell
