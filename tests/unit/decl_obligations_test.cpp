// Obligations, impacts and conflicts: frontmatter reading, registry reading
// and the written form.

#include <gtest/gtest.h>

#include <string>

#include "core/decl/obligations.h"
#include "tests/support/read_outcome.h"

namespace brackwell {
namespace {

using testing::expect_round_trip;
using testing::json_message;
using testing::read_yaml_text;
using testing::yaml_outcome;

using Case = testing::ReadCase;

// The four members `id`, `kind`, `text` and `anchor` are required; `inputs` and `withdrawn` have
// defaults, an empty list and false.
TEST(DeclObligations, ObligationFromFrontmatter) {
  auto o = read_yaml_text<Obligation>("{id: r-1, kind: requirement, text: t, anchor: a}");
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->kind, ObligationKind::Requirement);
  EXPECT_TRUE(o->inputs.empty());
  EXPECT_FALSE(o->withdrawn);

  // A kind can also be written as a YAML tag with no value, where the tag names the variant. The
  // space after it keeps the comma apart from the tag. A null `inputs` is accepted here.
  o = read_yaml_text<Obligation>(
      "{id: v, kind: !verification , text: t, anchor: a, inputs: ~, withdrawn: true}");
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->kind, ObligationKind::Verification);
  EXPECT_TRUE(o->withdrawn);

  // Null is handled member by member: `inputs` accepts it, while `withdrawn`, `text` and `kind`
  // refuse it. Variant names are case sensitive, a tagged kind may carry no value, and a mapping
  // such as `{invariant: ~}` is refused. Scalars are not converted, so the quoted `"true"` is no
  // boolean and `1` is no string. A null document is read as an empty mapping and then lacks `id`.
  const Case cases[] = {
      {"~", "missing field `id`"},
      {"{id: a}", "missing field `kind`"},
      {"{id: a, kind: invariant, text: t}", "missing field `anchor`"},
      {"r-1", "invalid type: string \"r-1\", expected struct Obligation"},
      {"[a, b]", "invalid type: sequence, expected struct Obligation"},
      {"{id: a, kind: Requirement, text: t, anchor: x}",
       "unknown variant `Requirement`, expected one of `requirement`, `invariant`, "
       "`verification`"},
      {"{id: a, kind: !verification x, text: t, anchor: x}",
       "invalid type: string \"x\", expected unit"},
      {"{id: a, kind: {invariant: ~}, text: t, anchor: x}",
       "invalid type: map, expected a Value::Tagged enum"},
      {"{id: a, kind: ~, text: t, anchor: x}",
       "invalid type: unit value, expected a Value::Tagged enum"},
      {"{id: 1, kind: invariant, text: t, anchor: x}",
       "invalid type: integer `1`, expected a string"},
      {"{id: a, kind: invariant, text: ~, anchor: x}",
       "invalid type: unit value, expected a string"},
      {"{id: a, kind: invariant, text: t, anchor: 3.1}",
       "invalid type: floating point `3.1`, expected a string"},
      {"{id: a, kind: invariant, text: t, anchor: x, withdrawn: ~}",
       "invalid type: unit value, expected a boolean"},
      {"{id: a, kind: invariant, text: t, anchor: x, withdrawn: \"true\"}",
       "invalid type: string \"true\", expected a boolean"},
      {"{id: a, kind: invariant, text: t, anchor: x, inputs: one}",
       "invalid type: string \"one\", expected a sequence"},
      {"{id: a, kind: invariant, text: t, anchor: x, inputs: [a, 2]}",
       "invalid type: integer `2`, expected a string"},
      {"{id: a, kind: invariant, text: t, anchor: x, note: n}",
       "unknown field `note`, expected one of `id`, `kind`, `text`, `anchor`, `inputs`, "
       "`withdrawn`"},
      // A wrongly typed member is reported before a missing one.
      {"{text: 5}", "invalid type: integer `5`, expected a string"},
      {"{1: a}", "invalid type: integer `1`, expected field identifier"},
      // Two keys that differ only by a tag name one member.
      {"{id: a, !x id: b, kind: invariant, text: t, anchor: x}", "duplicate field `id`"},
  };
  // Both sides are plain text: the outcome is `ok` or the reader's error message, so the wording
  // of each message is part of the contract.
  for (const auto& c : cases) EXPECT_EQ(yaml_outcome<Obligation>(c.text), c.outcome) << c.text;
}

TEST(DeclObligations, ImpactAndConflictFromFrontmatter) {
  // A null `successor` and an absent `note` both end up unset.
  auto i = read_yaml_text<Impact>("{obligation: 001-a#r-1, nature: supersedes, successor: ~}");
  ASSERT_TRUE(i) << i.error();
  EXPECT_EQ(i->nature, ImpactNature::Supersedes);
  EXPECT_FALSE(i->successor);
  EXPECT_FALSE(i->note);

  // An empty `reason` satisfies the requirement, because only the presence of the key and its type
  // are checked.
  auto c = read_yaml_text<Conflict>(
      "{obligation: o, reason: \"\", resolution: pending, "
      "settled_by: 002-b}");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->reason, "");
  EXPECT_EQ(c->settled_by, "002-b");
  auto same = read_yaml_text<Conflict>(
      "{obligation: o, reason: \"\", resolution: pending, "
      "settledBy: 002-b}");
  ASSERT_TRUE(same);
  // Comparing the whole values shows that the two spellings of the key fill the same member.
  EXPECT_EQ(*c, *same);

  // A null document and an empty mapping give the same message. An unset `successor` is fine, but
  // a number in it is refused as any other non-string.
  const Case impacts[] = {
      {"~", "missing field `obligation`"},
      {"{}", "missing field `obligation`"},
      {"{obligation: o}", "missing field `nature`"},
      {"001-a#r-1", "invalid type: string \"001-a#r-1\", expected struct Impact"},
      {"{obligation: o, nature: replaces}",
       "unknown variant `replaces`, expected one of `refines`, `extends`, `supersedes`, "
       "`informs`"},
      {"{obligation: o, nature: informs, successor: 5}",
       "invalid type: integer `5`, expected a string"},
      // A tagged null is given, and then refused.
      {"{obligation: o, nature: informs, note: !t ~}",
       "invalid type: unit value, expected a string"},
  };
  for (const auto& c : impacts) EXPECT_EQ(yaml_outcome<Impact>(c.text), c.outcome) << c.text;

  // The two spellings of `settledBy` count as one member, so giving both is a duplicate even when
  // the values agree, and the message names `settledBy` whichever comes first. Other variations
  // such as `settledby` are unknown, and that message lists both accepted spellings.
  const Case conflicts[] = {
      {"~", "missing field `obligation`"},
      {"x", "invalid type: string \"x\", expected struct Conflict"},
      {"{obligation: o, reason: r, resolution: resolved}",
       "unknown variant `resolved`, expected one of `deliberate`, `unresolved`, `pending`"},
      {"{obligation: o, reason: r, resolution: pending, settledBy: a, settled_by: b}",
       "duplicate field `settledBy`"},
      {"{obligation: o, reason: r, resolution: pending, settled_by: a, settledBy: a}",
       "duplicate field `settledBy`"},
      {"{obligation: o, reason: r, resolution: pending, settledby: a}",
       "unknown field `settledby`, expected one of `obligation`, `reason`, `resolution`, "
       "`settledBy`, `settled_by`"},
  };
  for (const auto& c : conflicts) EXPECT_EQ(yaml_outcome<Conflict>(c.text), c.outcome) << c.text;
}

TEST(DeclObligations, RegistryReading) {
  // Unlike in frontmatter, a kind may be an object with one key and a null value, `inputs` may not
  // be null, and a null document is refused outright. Four positional elements are enough because
  // the last two members have defaults. With three, the first gap is `anchor` at index 3, hence
  // the length 3.
  const Case obligations[] = {
      {R"({"id":"a","kind":{"invariant":null},"text":"t","anchor":"x"})", "ok"},
      {R"(["a","invariant","t","x"])", "ok"},
      {R"(["a","invariant","t"])", "invalid length 3, expected struct Obligation with 6 elements"},
      {R"({"id":"a","kind":"Requirement","text":"t","anchor":"x"})",
       "unknown variant `Requirement`, expected one of `requirement`, `invariant`, "
       "`verification`"},
      {R"({"id":"a","kind":null,"text":"t","anchor":"x"})", "expected value"},
      {R"({"id":"a","kind":"invariant","text":"t","anchor":"x","inputs":null})",
       "invalid type: null, expected a sequence"},
      {R"({"id":"a","kind":"invariant","text":"t","anchor":"x","severity":"e"})",
       "unknown field `severity`, expected one of `id`, `kind`, `text`, `anchor`, `inputs`, "
       "`withdrawn`"},
      {R"(null)", "invalid type: null, expected struct Obligation"},
  };
  for (const auto& c : obligations)
    EXPECT_EQ(json_message<Obligation>(c.text), c.outcome) << c.text;

  // Null in an optional member is accepted, and an empty `note` is a valid string. Missing members
  // are reported as `obligation` first, then `nature`.
  const Case impacts[] = {
      {R"({"obligation":"o","nature":"informs","successor":null,"note":""})", "ok"},
      {R"({"obligation":"o"})", "missing field `nature`"},
      {R"({"nature":"informs"})", "missing field `obligation`"},
      {R"({"obligation":"o","nature":"inform"})",
       "unknown variant `inform`, expected one of `refines`, `extends`, `supersedes`, "
       "`informs`"},
  };
  for (const auto& c : impacts) EXPECT_EQ(json_message<Impact>(c.text), c.outcome) << c.text;

  // A resolution given as an object must hold exactly one variant with a null value:
  // `{"pending":1}` fails on the value and a second key fails the whole form. In the array form
  // three elements are enough since `settledBy` is optional, two stop at the missing `resolution`
  // at index 2, and a fifth is left over as trailing characters.
  const Case conflicts[] = {
      {R"({"obligation":"o","reason":"r","resolution":{"pending":null}})", "ok"},
      {R"(["o","r","deliberate"])", "ok"},
      {R"(["o","r"])", "invalid length 2, expected struct Conflict with 4 elements"},
      {R"(["o","r","pending",null,1])", "trailing characters"},
      {R"({"obligation":"o","reason":"r","resolution":null})", "expected value"},
      {R"({"obligation":"o","reason":"r","resolution":"Pending"})",
       "unknown variant `Pending`, expected one of `deliberate`, `unresolved`, `pending`"},
      {R"({"obligation":"o","reason":"r","resolution":{"pending":1}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"obligation":"o","reason":"r","resolution":{"pending":null,"deliberate":null}})",
       "expected value"},
      {R"({"obligation":"o","reason":"r","resolution":"pending","settledBy":"a","settled_by":"a"})",
       "duplicate field `settledBy`"},
      {R"({"Obligation":"o"})",
       "unknown field `Obligation`, expected one of `obligation`, `reason`, `resolution`, "
       "`settledBy`, `settled_by`"},
      {R"({"obligation":"o","x":1})",
       "unknown field `x`, expected one of `obligation`, `reason`, `resolution`, `settledBy`, "
       "`settled_by`"},
  };
  for (const auto& c : conflicts) EXPECT_EQ(json_message<Conflict>(c.text), c.outcome) << c.text;
}

TEST(DeclObligations, WrittenFormRoundTrips) {
  // An empty `inputs` and a false `withdrawn` are left out, so a plain obligation is written with
  // its four required members.
  expect_round_trip(Obligation{"r-1", ObligationKind::Requirement, "t", "a", {}, false},
                    serialize_obligation,
                    R"({"anchor":"a","id":"r-1","kind":"requirement","text":"t"})");
  // Both members differ from their defaults and therefore appear. The inputs keep their order
  // while the keys are sorted.
  expect_round_trip(Obligation{"v", ObligationKind::Verification, "t", "a", {"i1", "i2"}, true},
                    serialize_obligation,
                    R"({"anchor":"a","id":"v","inputs":["i1","i2"],"kind":"verification",)"
                    R"("text":"t","withdrawn":true})");
  // An empty note that is set is still written, and the unset successor is not. Dropping empty
  // strings would make the two states the same after a round trip.
  expect_round_trip(Impact{"001-a#r", ImpactNature::Informs, std::nullopt, ""}, serialize_impact,
                    R"({"nature":"informs","note":"","obligation":"001-a#r"})");
  // The opposite combination: the successor is set and written, the note is unset and left out.
  expect_round_trip(Impact{"o", ImpactNature::Supersedes, "r-2", std::nullopt}, serialize_impact,
                    R"({"nature":"supersedes","obligation":"o","successor":"r-2"})");
  expect_round_trip(Conflict{"o", "r", ConflictResolution::Pending, "002"}, serialize_conflict,
                    R"({"obligation":"o","reason":"r","resolution":"pending","settledBy":"002"})");
  // With nothing in `settled_by` the key disappears instead of being written as null.
  expect_round_trip(Conflict{"o", "r", ConflictResolution::Unresolved, std::nullopt},
                    serialize_conflict,
                    R"({"obligation":"o","reason":"r","resolution":"unresolved"})");

  // Read with the alias, written back under the main key; defaults left out.
  auto c = read_json_text<Conflict>(
      R"({"settled_by":"002","obligation":"o","reason":"r","resolution":"deliberate"})");
  ASSERT_TRUE(c);
  // Writing picks one spelling, so text read with `settled_by` does not come back byte for byte,
  // though the value is the same.
  EXPECT_EQ(serialize_conflict(*c).dump(),
            R"({"obligation":"o","reason":"r","resolution":"deliberate","settledBy":"002"})");
  // `inputs` and `withdrawn` are given here with exactly their default values. Once read they
  // cannot be told apart from absent ones, which is why the written form is shorter than the text
  // that was read.
  auto o = read_json_text<Obligation>(
      R"({"id":"a","kind":"invariant","text":"t","anchor":"x","inputs":[],"withdrawn":false})");
  ASSERT_TRUE(o);
  EXPECT_EQ(serialize_obligation(*o).dump(),
            R"({"anchor":"x","id":"a","kind":"invariant","text":"t"})");
}

}  // namespace
}  // namespace brackwell
