// Interface references with their pinned sections, intent, relocations, and
// the value-format predicates.

#include <gtest/gtest.h>

#include <string>

#include "core/decl/interface.h"
#include "core/decl/relocations.h"
#include "tests/support/read_outcome.h"

namespace brackwell {
namespace {

using testing::expect_round_trip;
using testing::json_message;
using testing::read_yaml_text;
using testing::yaml_outcome;

using Case = testing::ReadCase;

// The prefix and 64 lowercase hex digits, 71 characters in all, which is the shape
// `is_sha256_digest` accepts.
const std::string kDigest = "sha256:" + std::string(64, 'a');

TEST(DeclInterface, InterfaceReferenceFromFrontmatter) {
  // Reading checks structure and types but not value formats: `abc` is no sha256 digest and
  // `Other` has a capital letter, yet both are accepted. The unquoted date stays a string.
  auto r = read_yaml_text<InterfaceReference>(
      "{corpus: Other, spec: 001-x, digest: abc, obtained: 2024-05-01}");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->obtained, "2024-05-01");
  EXPECT_TRUE(r->sections.empty());
  EXPECT_FALSE(r->rationale);

  const std::string keys = "one of `corpus`, `spec`, `digest`, `sections`, `obtained`, `rationale`";
  // When several members are missing, the first in declared order is named: without `spec` and
  // `obtained` the message gives `spec`. A wrong type is reported ahead of missing members, as
  // `{rationale: 1}` shows. A null `sections` is accepted, but a null item inside the list is read
  // as an empty mapping and so lacks `anchor`. Two pins with the same anchor also pass, so the
  // reader does not look for duplicates.
  const Case cases[] = {
      {"{corpus: c, spec: s, digest: d}", "missing field `obtained`"},
      {"{corpus: c, digest: d}", "missing field `spec`"},
      {"{corpus: c, spec: s, digest: d, obtained: 20240501}",
       "invalid type: integer `20240501`, expected a string"},
      {"{corpus: c, spec: s, digest: d, obtained: yesterday, sections: ~}", "ok"},
      {"{corpus: c, spec: s, digest: d, obtained: o, sections: [{anchor: scope}]}",
       "missing field `digest`"},
      {"{corpus: c, spec: s, digest: d, obtained: o, sections: [~]}", "missing field `anchor`"},
      {"{corpus: c, spec: s, digest: d, obtained: o, sections: [scope]}",
       "invalid type: string \"scope\", expected struct PinnedSection"},
      {"{corpus: c, spec: s, digest: d, obtained: o, sections: [{anchor: a, digest: d, title: t}]}",
       "unknown field `title`, expected `anchor` or `digest`"},
      {"{corpus: c, spec: s, digest: d, obtained: o, sections: [{anchor: a, digest: d}, "
       "{anchor: a, digest: d}]}",
       "ok"},
      {"{corpus: c, spec: s, digest: d, obtained: o, sections: x}",
       "invalid type: string \"x\", expected a sequence"},
      {"[c, s]", "invalid type: sequence, expected struct InterfaceReference"},
      {"{rationale: 1}", "invalid type: integer `1`, expected a string"},
      {"{corpus: c, digests: d}", "unknown field `digests`, expected " + keys},
  };
  // The source text is printed on failure, since the loop alone would not tell which case broke.
  for (const auto& c : cases)
    EXPECT_EQ(yaml_outcome<InterfaceReference>(c.text), c.outcome) << c.text;
}

TEST(DeclInterface, IntentDeclarationFromFrontmatter) {
  auto i = read_yaml_text<IntentDeclaration>("{goal: fast start}");
  ASSERT_TRUE(i);
  EXPECT_EQ(i->goal, "fast start");
  EXPECT_TRUE(i->non_goals.empty());
  // Frontmatter spells the key `non_goals`, and the camel case form used in the registry is
  // refused. A goal must be present but may be empty, and a null document counts as an empty
  // mapping.
  const Case cases[] = {
      {"{goal: x, nonGoals: [y]}", "unknown field `nonGoals`, expected `goal` or `non_goals`"},
      {"{non_goals: [a]}", "missing field `goal`"},
      {"{goal: \"\"}", "ok"},
      {"{goal: g, non_goals: one}", "invalid type: string \"one\", expected a sequence"},
      {"~", "missing field `goal`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(yaml_outcome<IntentDeclaration>(c.text), c.outcome) << c.text;
}

TEST(DeclInterface, RelocationFromFrontmatter) {
  auto r = read_yaml_text<Relocation>("{spec: 001-a, from: scope, to: ~}");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->to);
  // With `to` unset the receiving anchor falls back to `from`, here `scope`.
  EXPECT_EQ(r->receiving_anchor(), "scope");
  // A null document is an empty mapping and lacks `spec`, whereas a `spec` key with a null value
  // is present and fails on its type.
  const Case cases[] = {
      {"~", "missing field `spec`"},
      {"{spec: a}", "missing field `from`"},
      {"{spec: ~, from: a}", "invalid type: unit value, expected a string"},
      {"{spec: a, from: b, anchor: c}",
       "unknown field `anchor`, expected one of `spec`, `from`, `to`"},
      {"a", "invalid type: string \"a\", expected struct Relocation"},
  };
  for (const auto& c : cases) EXPECT_EQ(yaml_outcome<Relocation>(c.text), c.outcome) << c.text;
}

TEST(DeclInterface, RegistryReading) {
  // JSON is stricter about null than YAML: it is fine for the optional `rationale` but refused for
  // the `sections` list. Arrays are read by position as corpus, spec, digest, sections, obtained,
  // rationale. Five elements are enough because `rationale` is optional. With three, `sections`
  // takes its default and the first gap is `obtained` at index 4, hence the length 4 in the
  // message.
  const Case refs[] = {
      {R"({"corpus":"c","spec":"s","digest":"d","obtained":"o","rationale":null})", "ok"},
      {R"({"corpus":"c","spec":"s","digest":"d","obtained":"o","sections":null})",
       "invalid type: null, expected a sequence"},
      {R"({"digest":"d"})", "missing field `corpus`"},
      {R"(["c","s","d",[],"o"])", "ok"},
      {R"(["c","s"])", "invalid length 2, expected struct InterfaceReference with 6 elements"},
      // The count names the missing member's position, not the elements read.
      {R"(["c","s","d"])", "invalid length 4, expected struct InterfaceReference with 6 elements"},
      {R"(["c","s","d",[]])",
       "invalid length 4, expected struct InterfaceReference with 6 elements"},
      {R"({"corpus":"c","spec":"s","digest":"d","obtained":"o","sections":[{"anchor":"a","digest":"d","x":1}]})",
       "unknown field `x`, expected `anchor` or `digest`"},
  };
  for (const auto& c : refs)
    EXPECT_EQ(json_message<InterfaceReference>(c.text), c.outcome) << c.text;

  // `Intent` is the registry counterpart of `IntentDeclaration` and takes `nonGoals`; each type
  // refuses the other's spelling.
  const Case intents[] = {
      {R"({"goal":"g","nonGoals":["a"]})", "ok"},
      {R"({"goal":"g","non_goals":["a"]})",
       "unknown field `non_goals`, expected `goal` or `nonGoals`"},
      {R"({"nonGoals":[]})", "missing field `goal`"},
  };
  for (const auto& c : intents) EXPECT_EQ(json_message<Intent>(c.text), c.outcome) << c.text;

  // Two elements suffice since `to` is optional. A fourth is reported as trailing characters,
  // because reading stops after the three members. A repeated key is an error, not an overwrite.
  const Case relocations[] = {
      {R"(["s","f"])", "ok"},
      {R"(["s"])", "invalid length 1, expected struct Relocation with 3 elements"},
      {R"(["s","f","t","x"])", "trailing characters"},
      {R"({"spec":"s","from":"f","to":3})", "invalid type: integer `3`, expected a string"},
      {R"({"spec":"s","spec":"t"})", "duplicate field `spec`"},
  };
  for (const auto& c : relocations)
    EXPECT_EQ(json_message<Relocation>(c.text), c.outcome) << c.text;
}

TEST(DeclInterface, WrittenFormRoundTrips) {
  // Keys come out in alphabetical order, not in member order, and an empty `sections` and an unset
  // `rationale` are left out.
  expect_round_trip(
      InterfaceReference{"c", "001-x", kDigest, {}, "2024-05-01", std::nullopt},
      serialize_interface_reference,
      R"({"corpus":"c","digest":")" + kDigest + R"(","obtained":"2024-05-01","spec":"001-x"})");
  // Sorting applies to keys only; the pinned sections keep the order in which they were given.
  expect_round_trip(
      InterfaceReference{"c", "s", "d", {{"a", "d1"}, {"b", "d2"}}, "o", "why"},
      serialize_interface_reference,
      R"({"corpus":"c","digest":"d","obtained":"o","rationale":"why","sections":[{"anchor":"a","digest":"d1"},{"anchor":"b","digest":"d2"}],"spec":"s"})");
  expect_round_trip(Intent{"g", {}}, serialize_intent, R"({"goal":"g"})");
  expect_round_trip(Intent{"g", {"x", "y"}}, serialize_intent,
                    R"({"goal":"g","nonGoals":["x","y"]})");
  // An unset `to` is not written, so the fallback to `from` stays with the reader of the value and
  // is not stored in the text.
  expect_round_trip(Relocation{"001-a", "scope", std::nullopt}, serialize_relocation,
                    R"({"from":"scope","spec":"001-a"})");
  expect_round_trip(Relocation{"001-a", "scope", "aims"}, serialize_relocation,
                    R"({"from":"scope","spec":"001-a","to":"aims"})");
}

TEST(DeclInterface, ValueFormats) {
  EXPECT_TRUE(is_sha256_digest(kDigest));
  EXPECT_TRUE(
      is_sha256_digest("sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  // One digit too few and one too many pin the length at exactly 64. The prefix and digits must be
  // lowercase, and surrounding space is not trimmed.
  EXPECT_FALSE(is_sha256_digest("sha256:" + std::string(63, 'a')));
  EXPECT_FALSE(is_sha256_digest("sha256:" + std::string(65, 'a')));
  EXPECT_FALSE(is_sha256_digest("SHA256:" + std::string(64, 'a')));
  EXPECT_FALSE(is_sha256_digest("sha256:" + std::string(64, 'A')));
  EXPECT_FALSE(is_sha256_digest(" " + kDigest));

  EXPECT_TRUE(is_valid_corpus_name("a"));
  // A name may start with a digit, and dots, underscores and hyphens are allowed after the first
  // character.
  EXPECT_TRUE(is_valid_corpus_name("0core.v2_x-y"));
  // Covers the empty name, a punctuation mark in first place, a capital, a space and a non-ASCII
  // letter given as its two UTF-8 bytes.
  for (std::string_view bad : {"", "-a", ".a", "_a", "Core", "a b", "caf\xC3\xA9"})
    EXPECT_FALSE(is_valid_corpus_name(bad)) << bad;

  EXPECT_TRUE(is_iso_date("2024-05-01"));
  // Only the shape of four, two and two digits is checked, not the calendar, so month 13 and day
  // 45 pass. Callers that need a real date must check it themselves.
  EXPECT_TRUE(is_iso_date("2024-13-45"));
  for (std::string_view bad : {"2024-5-1", "2024/05/01", "24-05-01", "2024-05-01 ", "2024-05-0a"})
    EXPECT_FALSE(is_iso_date(bad)) << bad;
}

}  // namespace
}  // namespace brackwell
