// Relation declarations (extends, refines, supersedes, co_authority,
// constrains, references, origin): frontmatter reading, registry reading and
// the written form.

#include <gtest/gtest.h>

#include <string>

#include "core/decl/relations.h"
#include "tests/support/read_outcome.h"

namespace brackwell {
namespace {

using testing::expect_round_trip;
using testing::json_message;
using testing::read_yaml_text;
using testing::yaml_outcome;

using Case = testing::ReadCase;

// The one message for input that fits neither the plain nor the scoped form. It hides the cause: a
// bad scope, an unknown key and a missing `spec` all read the same.
constexpr const char* kNoSupersedeForm =
    "data did not match any variant of untagged enum SupersedeItem";

TEST(DeclRelations, ItemsFromFrontmatter) {
  // Null in `paths` or `unit` means the same as leaving the key out.
  auto e = read_yaml_text<ExtendItem>("{spec: 012-base, paths: ~, unit: ~, nature: additive}");
  ASSERT_TRUE(e) << e.error();
  EXPECT_FALSE(e->paths);
  EXPECT_FALSE(e->unit);
  // An empty list differs from null: `paths` is then set and holds no elements. Code that tests
  // only for emptiness would lose this difference.
  e = read_yaml_text<ExtendItem>("{spec: 012-base, paths: []}");
  ASSERT_TRUE(e) << e.error();
  // Stops the test before the next line dereferences an unset optional.
  ASSERT_TRUE(e->paths);
  EXPECT_TRUE(e->paths->empty());
  e = read_yaml_text<ExtendItem>("{spec: 012-base, unit: src/lib.rs}");
  ASSERT_TRUE(e) << e.error();
  // A bare string as a unit is shorthand for a file unit with that path.
  EXPECT_EQ(e->unit, UnitRef::of_file("src/lib.rs"));

  // Every member of a constraint has a default, so even a null document reads as a
  // default-constructed item.
  auto c = read_yaml_text<ConstrainItem>("~");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(*c, ConstrainItem{});
  auto o = read_yaml_text<Origin>("{}");
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(*o, Origin{});
  // A null `paths` is accepted for an origin as well, next to a `retroactive` that must be a real
  // boolean.
  o = read_yaml_text<Origin>("{retroactive: true, paths: ~}");
  ASSERT_TRUE(o) << o.error();
  EXPECT_TRUE(o->retroactive);
  auto r = read_yaml_text<ReferenceItem>("{provenance: ~, role: ~}");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, ReferenceItem{});
  // The unquoted date is kept as a string and not turned into a date type.
  auto p = read_yaml_text<Provenance>("{kind: k, ref: r, derived_at: 2024-05-01}");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->derived_at, "2024-05-01");

  // A blank unit such as two spaces gets its own message instead of the general one for a
  // mismatched form. A tag on the unit is refused whatever its value. `nature` is free text, so
  // its only check here is that it is a string.
  const Case extends[] = {
      {"~", "missing field `spec`"},
      {"{spec: ~}", "invalid type: unit value, expected a string"},
      {"x", "invalid type: string \"x\", expected struct ExtendItem"},
      {"[a]", "invalid type: sequence, expected struct ExtendItem"},
      {"{spec: a, nature: 5}", "invalid type: integer `5`, expected a string"},
      {"{spec: a, paths: a.md}", "invalid type: string \"a.md\", expected a sequence"},
      {"{spec: a, unit: \"  \"}", "unit path must not be empty"},
      {"{spec: a, unit: !t x}", "untagged and internally tagged enums do not support enum input"},
      {"{spec: a, specs: b}",
       "unknown field `specs`, expected one of `spec`, `unit`, `paths`, `nature`"},
  };
  for (const auto& k : extends) EXPECT_EQ(yaml_outcome<ExtendItem>(k.text), k.outcome) << k.text;

  // The unit is required here, so a null goes on to the unit reader and matches none of its forms.
  // In an `ExtendItem`, where the unit is optional, the same null means unset.
  const Case others[] = {
      {"{with_specs: [a]}", "missing field `unit`"},
      {"{unit: ~}", "data did not match any variant of untagged enum Repr"},
      {"{unit: a, with-specs: [b]}", "unknown field `with-specs`, expected `unit` or `with_specs`"},
  };
  for (const auto& k : others)
    EXPECT_EQ(yaml_outcome<CoAuthorityItem>(k.text), k.outcome) << k.text;

  // `aspect` is required even when a unit is given, and the key for the refined specs has only the
  // underscore spelling.
  EXPECT_EQ(yaml_outcome<RefineItem>("{unit: a}"), "missing field `aspect`");
  EXPECT_EQ(yaml_outcome<RefineItem>("{aspect: a, refinesSpecs: [b]}"),
            "unknown field `refinesSpecs`, expected one of `aspect`, `unit`, `paths`, "
            "`refines_specs`");
  EXPECT_EQ(yaml_outcome<Provenance>("{}"), "missing field `kind`");
  EXPECT_EQ(yaml_outcome<Provenance>("{kind: k}"), "missing field `ref`");
  // An empty mapping counts as a provenance that is present, so its own required members apply,
  // while a null provenance is simply unset.
  EXPECT_EQ(yaml_outcome<ReferenceItem>("{provenance: {}}"), "missing field `kind`");
  EXPECT_EQ(yaml_outcome<Origin>("{retroactive: \"true\"}"),
            "invalid type: string \"true\", expected a boolean");
  // Leaving `retroactive` out gives false, but naming it with a null is an error.
  EXPECT_EQ(yaml_outcome<Origin>("{retroactive: ~}"),
            "invalid type: unit value, expected a boolean");
  EXPECT_EQ(yaml_outcome<Origin>("5"), "invalid type: integer `5`, expected struct Origin");
  EXPECT_EQ(yaml_outcome<ConstrainItem>("{Unit: a}"),
            "unknown field `Unit`, expected one of `unit`, `flavor`, `kind`, `note`, "
            "`target_specs`");
}

TEST(DeclRelations, SupersedeItemForms) {
  // Builds the expected scoped form with unit, note and rationale unset, so a comparison also
  // proves that the reader left those three alone.
  auto scoped = [](std::string spec, SupersedeScope scope) {
    SupersedeScoped s;
    s.spec = std::move(spec);
    s.scope = scope;
    return SupersedeItem{std::move(s)};
  };
  // A bare string selects the plain form, and even an empty string is accepted as one; checking
  // the id is not the reader's task.
  auto item = read_yaml_text<SupersedeItem>("012-old");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, SupersedeItem{"012-old"});
  item = read_yaml_text<SupersedeItem>("\"\"");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, SupersedeItem{""});
  // A mapping selects the scoped form even when it holds only `spec`, and the scope then defaults
  // to full.
  item = read_yaml_text<SupersedeItem>("{spec: 012-old}");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, scoped("012-old", SupersedeScope::Full));
  // A sequence is read by position, spec first and scope second.
  item = read_yaml_text<SupersedeItem>("[012-old, partial]");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, scoped("012-old", SupersedeScope::Partial));
  // The scope may also be a mapping with one key and a null value, and the optional members accept
  // null.
  item = read_yaml_text<SupersedeItem>("{spec: a, scope: {partial: ~}, unit: ~, note: ~}");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, scoped("a", SupersedeScope::Partial));
  // A key may name a field by its position.
  item = read_yaml_text<SupersedeItem>("{0: a}");
  // Index 0 is `spec`, so this input equals `{spec: a}`.
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(*item, scoped("a", SupersedeScope::Full));
  item = read_yaml_text<SupersedeItem>("{spec: a, scope: partial, unit: {kind: crate, id: c}}");
  ASSERT_TRUE(item) << item.error();
  // `std::get` throws if the item holds the plain form, so this line also checks which form was
  // chosen.
  EXPECT_EQ(std::get<SupersedeScoped>(item->form).unit, UnitRef::of_crate("c"));

  // Six elements are one more than the five members, and an empty sequence lacks `spec`. A null
  // scope is refused although an absent one means full. Tags are the exception to the shared
  // message: a tag on the item itself or deep inside, as on `note`, gives the message about enum
  // input.
  const Case refused[] = {
      {"7", kNoSupersedeForm},
      {"true", kNoSupersedeForm},
      {"~", kNoSupersedeForm},
      {"[]", kNoSupersedeForm},
      {"[a, full, ~, ~, ~, x]", kNoSupersedeForm},
      {"{spec: a, scope: half}", kNoSupersedeForm},
      {"{spec: a, scope: Partial}", kNoSupersedeForm},
      {"{spec: a, extra: 1}", kNoSupersedeForm},
      {"{note: n}", kNoSupersedeForm},
      {"{spec: a, scope: ~}", kNoSupersedeForm},
      {"{spec: a, scope: {partial: ~, full: ~}}", kNoSupersedeForm},
      {"!t 012-old", "untagged and internally tagged enums do not support enum input"},
      {"{spec: a, note: !t n}", "untagged and internally tagged enums do not support enum input"},
  };
  for (const auto& k : refused) EXPECT_EQ(yaml_outcome<SupersedeItem>(k.text), k.outcome) << k.text;

  // The registry takes the same three shapes as frontmatter: string, object and array. Refusals
  // share the one message as well.
  const Case registry[] = {
      {R"("012")", "ok"},
      {R"({"spec":"012"})", "ok"},
      {R"({"spec":"a","scope":{"partial":null}})", "ok"},
      {R"(["a","partial",null,"n"])", "ok"},
      {R"({"spec":"a","extra":1})", kNoSupersedeForm},
      {R"({"spec":"a","scope":"half"})", kNoSupersedeForm},
      {R"(12)", kNoSupersedeForm},
      {R"(null)", kNoSupersedeForm},
  };
  for (const auto& k : registry)
    EXPECT_EQ(json_message<SupersedeItem>(k.text), k.outcome) << k.text;
  auto plain = read_json_text<SupersedeItem>(R"("012")");
  ASSERT_TRUE(plain);
  // The scoped form with default members names the same spec, so the form itself has to be
  // checked.
  EXPECT_TRUE(plain->is_plain());
}

TEST(DeclRelations, RegistryReading) {
  // `unit` and `paths` may appear together as far as reading goes. An empty array stops at the
  // first required member, `aspect` at index 0, hence the length 0. The `refines_specs` list
  // refuses null.
  const Case conflicts_of_form[] = {
      {R"({"aspect":"a","unit":{"kind":"file","path":"x"},"paths":[]})", "ok"},
      {R"({})", "missing field `aspect`"},
      {R"([])", "invalid length 0, expected struct RefineItem with 4 elements"},
      {R"({"aspect":"a","refines_specs":null})", "invalid type: null, expected a sequence"},
      {R"({"aspect":"a","refinesSpecs":[]})",
       "unknown field `refinesSpecs`, expected one of `aspect`, `unit`, `paths`, "
       "`refines_specs`"},
  };
  for (const auto& k : conflicts_of_form)
    EXPECT_EQ(json_message<RefineItem>(k.text), k.outcome) << k.text;
  auto refine = read_json_text<RefineItem>(R"({"aspect":"a","paths":[]})");
  ASSERT_TRUE(refine);
  // As in frontmatter, an empty list stays set and is not reduced to an unset one.
  ASSERT_TRUE(refine->paths);
  EXPECT_TRUE(refine->paths->empty());

  // With no required members, an empty object and an empty array are both complete. Null is fine
  // for the optional `flavor` and `unit`, but not for the `target_specs` list, which has a default
  // yet is not optional.
  EXPECT_EQ(json_message<ConstrainItem>("{}"), "ok");
  EXPECT_EQ(json_message<ConstrainItem>("[]"), "ok");
  EXPECT_EQ(json_message<ConstrainItem>(R"({"flavor":null,"unit":null})"), "ok");
  EXPECT_EQ(json_message<ConstrainItem>(R"({"target_specs":null})"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(json_message<Origin>("[]"), "ok");
  EXPECT_EQ(json_message<Origin>(R"({"retroactive":null})"),
            "invalid type: null, expected a boolean");
  EXPECT_EQ(json_message<Provenance>(R"({"kind":"k"})"), "missing field `ref`");
  // `ref` is the gap at index 1, which gives the length 1; the third member, `derived_at`, is
  // optional.
  EXPECT_EQ(json_message<Provenance>(R"(["k"])"),
            "invalid length 1, expected struct Provenance with 3 elements");
  EXPECT_EQ(json_message<ReferenceItem>(R"({"provenance":{"kind":"k"}})"), "missing field `ref`");
  EXPECT_EQ(json_message<CoAuthorityItem>(R"({"with_specs":["001"]})"), "missing field `unit`");
  // The missing unit above and the null unit here fail with different messages, because only the
  // null reaches the unit reader.
  EXPECT_EQ(json_message<CoAuthorityItem>(R"({"unit":null})"),
            "data did not match any variant of untagged enum Repr");
  EXPECT_EQ(json_message<ExtendItem>(R"({"spec":"a","unit":null})"), "ok");
  EXPECT_EQ(json_message<ExtendItem>(R"({"specs":"a"})"),
            "unknown field `specs`, expected one of `spec`, `unit`, `paths`, `nature`");
  // A null document is refused here, while in frontmatter it is read as an empty mapping.
  EXPECT_EQ(json_message<ExtendItem>(R"(null)"), "invalid type: null, expected struct ExtendItem");
}

TEST(DeclRelations, WrittenFormRoundTrips) {
  // Built from a path alone, yet written in full with `kind` and `path`; the bare string shorthand
  // exists for reading only.
  const UnitRef lib = UnitRef::of_file("src/lib.rs");
  expect_round_trip(
      ExtendItem{"012", lib, std::nullopt, "additive"}, serialize_extend_item,
      R"({"nature":"additive","spec":"012","unit":{"kind":"file","path":"src/lib.rs"}})");
  // `paths` is set but empty and is written as `[]`. An unset one is left out, so the two states
  // survive the round trip.
  expect_round_trip(ExtendItem{"012", std::nullopt, std::vector<std::string>{}, std::nullopt},
                    serialize_extend_item, R"({"paths":[],"spec":"012"})");
  expect_round_trip(RefineItem{"perf", std::nullopt, std::vector<std::string>{"a"}, {"001", "002"}},
                    serialize_refine_item,
                    R"({"aspect":"perf","paths":["a"],"refines_specs":["001","002"]})");
  // `refines_specs` is a plain list with no unset state, so when empty it is dropped.
  expect_round_trip(RefineItem{"perf", lib, std::nullopt, {}}, serialize_refine_item,
                    R"({"aspect":"perf","unit":{"kind":"file","path":"src/lib.rs"}})");
  // The plain form is written back as a bare string, not as an object with a default scope, which
  // keeps the choice of form through a round trip.
  expect_round_trip(SupersedeItem{"012"}, serialize_supersede_scoped, R"("012")");
  // The values follow member order: spec, scope, unit, note, rationale. So `n` is the note and
  // `why` the rationale.
  SupersedeScoped partial{"007-old", SupersedeScope::Partial, UnitRef::of_module("m"), "n", "why"};
  expect_round_trip(SupersedeItem{partial}, serialize_supersede_scoped,
                    R"({"note":"n","rationale":"why","scope":"partial","spec":"007-old",)"
                    R"("unit":{"id":"m","kind":"module"}})");
  // The scope is written even when it is full, the value that reading would assume anyway.
  expect_round_trip(SupersedeItem{SupersedeScoped{"7", SupersedeScope::Full, {}, {}, {}}},
                    serialize_supersede_scoped, R"({"scope":"full","spec":"7"})");
  expect_round_trip(CoAuthorityItem{lib, {}}, serialize_unit_with_specs,
                    R"({"unit":{"kind":"file","path":"src/lib.rs"}})");
  // `planned` appears because it is true; the file units in this test are written without it.
  expect_round_trip(
      CoAuthorityItem{UnitRef::of_directory("d", true), {"001"}}, serialize_unit_with_specs,
      R"({"unit":{"kind":"directory","path":"d","planned":true},"with_specs":["001"]})");
  expect_round_trip(ConstrainItem{}, serialize_constrain_item, "{}");
  expect_round_trip(ConstrainItem{std::nullopt, "soft", "k", "n", {"003"}},
                    serialize_constrain_item,
                    R"({"flavor":"soft","kind":"k","note":"n","target_specs":["003"]})");
  // The nested provenance has its keys sorted too, and its date is written as given.
  expect_round_trip(ReferenceItem{lib, Provenance{"paper", "doi:1", "2024-05-01"}, "background"},
                    serialize_reference_item,
                    R"({"provenance":{"derived_at":"2024-05-01","kind":"paper","ref":"doi:1"},)"
                    R"("role":"background","unit":{"kind":"file","path":"src/lib.rs"}})");
  expect_round_trip(ReferenceItem{}, serialize_reference_item, "{}");
  expect_round_trip(Provenance{"k", "r", std::nullopt}, serialize_provenance,
                    R"({"kind":"k","ref":"r"})");
  // `retroactive` is written even when false, so a default origin is not an empty object as a
  // default constraint is. An empty `paths` is left out.
  expect_round_trip(Origin{}, serialize_origin, R"({"retroactive":false})");
  expect_round_trip(Origin{true, {"a", "b"}}, serialize_origin,
                    R"({"paths":["a","b"],"retroactive":true})");
}

}  // namespace
}  // namespace brackwell
