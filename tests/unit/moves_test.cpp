// Declared moves: frontmatter YAML values and registry JSON text, the
// untagged path lists, the kind words, the alias, and list_move_paths.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/refs/moves.h"
#include "core/support/json_write.h"
#include "tests/support/reading.h"

namespace brackwell {
namespace {

using testing::json_outcome;
using testing::without_position;
using testing::yaml;
using testing::yaml_outcome;

// Expected for a value that is neither a string nor a list of strings; one other element, as in
// [a, 1], spoils the whole list.
constexpr std::string_view kNoPaths = "data did not match any variant of untagged enum MovePaths";
// Both spellings of the answer are accepted and so both are listed, but a duplicate is reported as
// answeredBy whichever came first.
constexpr std::string_view kKeys = "one of `from`, `to`, `kind`, `answeredBy`, `answered_by`";

// Flattens either form into plain strings, so that contents can be compared without regard to the
// form.
std::vector<std::string> paths_of(const MovePaths& paths) {
  std::vector<std::string> out;
  for (std::string_view p : list_move_paths(paths)) out.emplace_back(p);
  return out;
}

using Paths = std::vector<std::string>;

TEST(Moves, FrontmatterDeclarations) {
  auto one = read_yaml_value<MoveDeclaration>(yaml("{from: a, to: b, kind: relocated}"));
  ASSERT_TRUE(one) << one.error();
  auto listed =
      read_yaml_value<MoveDeclaration>(yaml("from: [a]\nto:\n  - b\n  - c\nkind: split\n"));
  ASSERT_TRUE(listed) << listed.error();
  // The two forms differ as values but list the same paths.
  EXPECT_NE(one->from, listed->from);
  EXPECT_EQ(paths_of(one->from), Paths{"a"});
  EXPECT_EQ(paths_of(listed->from), Paths{"a"});
  EXPECT_EQ(paths_of(*listed->to), (Paths{"b", "c"}));
  EXPECT_EQ(listed->kind, MoveKind::Split);

  // An empty list is a valid source with no paths, while an empty string counts as one path whose
  // text is empty.
  auto empty = read_yaml_value<MoveDeclaration>(yaml("{from: [], kind: merged, to: ''}"));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(paths_of(empty->from), Paths{});
  EXPECT_EQ(paths_of(*empty->to), Paths{""});

  // A tilde, null, an empty value and a missing key all leave the destination unset, and the order
  // of keys does not matter.
  for (std::string_view document :
       {"{from: old, to: ~, kind: removed, answered_by: '050'}",
        "{from: old, to: null, kind: removed}", "from: old\nto:\nkind: removed\n",
        "{kind: removed, from: old}"}) {
    auto removed = read_yaml_value<MoveDeclaration>(yaml(document));
    ASSERT_TRUE(removed) << document << ": " << removed.error();
    EXPECT_FALSE(removed->to) << document;
    EXPECT_EQ(removed->kind, MoveKind::Removed);
  }
  // The quotes make 050 a string; an integer in this field is refused, as the table of refusals
  // shows with 5.
  auto answered =
      read_yaml_value<MoveDeclaration>(yaml("{from: old, kind: removed, answered_by: '050'}"));
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(answered->answered_by, "050");

  // A tag on a key is looked through; on the kind it names the word.
  auto tagged_kind = read_yaml_value<MoveDeclaration>(yaml("!k from: a\nkind: !merged\n"));
  ASSERT_TRUE(tagged_kind) << tagged_kind.error();
  EXPECT_EQ(tagged_kind->kind, MoveKind::Merged);
}

TEST(Moves, FrontmatterRefusals) {
  // Null is accepted for to but not for from, and a null document reads as one without keys, so
  // the missing from is reported. Kind words are case-sensitive. The object form of a kind and the
  // positional list, both accepted in JSON, are refused in YAML.
  const std::pair<std::string_view, std::string> cases[] = {
      {"{from: 2024, kind: removed}", std::string(kNoPaths)},
      {"{from: ~, kind: removed}", std::string(kNoPaths)},
      {"{from: {a: b}, kind: removed}", std::string(kNoPaths)},
      {"{from: [a, 1], kind: removed}", std::string(kNoPaths)},
      {"{from: a, to: true, kind: removed}", std::string(kNoPaths)},
      {"{from: !p a, kind: removed}",
       "untagged and internally tagged enums do not support enum input"},
      {"{from: a, kind: Relocated}",
       "unknown variant `Relocated`, expected one of `relocated`, `split`, `merged`, `removed`"},
      {"{from: a, kind: 3}", "invalid type: integer `3`, expected a Value::Tagged enum"},
      {"{from: a, kind: {merged: ~}}", "invalid type: map, expected a Value::Tagged enum"},
      {"{from: a, kind: removed, note: 1}",
       fmt::format("unknown field `note`, expected {}", kKeys)},
      {"{from: a, kind: removed, answered_by: x, answeredBy: y}", "duplicate field `answeredBy`"},
      {"{from: a, kind: removed, answeredBy: 5}", "invalid type: integer `5`, expected a string"},
      {"{to: b}", "missing field `from`"},
      {"{from: a}", "missing field `kind`"},
      {"~", "missing field `from`"},
      {"[a, ~, removed]", "invalid type: sequence, expected struct MoveDeclaration"},
      {"a", "invalid type: string \"a\", expected struct MoveDeclaration"},
      {"{0: a}", "invalid type: integer `0`, expected field identifier"},
  };
  for (const auto& [document, message] : cases)
    EXPECT_EQ(yaml_outcome<MoveDeclaration>(yaml(document)), message) << document;
}

TEST(Moves, RegistryDeclarations) {
  // JSON also takes the fields by position, in the order from, to, kind, answered_by. The last may
  // be missing, so three elements pass and two do not.
  auto removed = read_json_text<MoveDeclaration>(R"(["a", null, "removed"])");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->kind, MoveKind::Removed);
  EXPECT_FALSE(removed->to);
  EXPECT_FALSE(removed->answered_by);
  // A kind may also be an object with the word as its key, but the value has to be null: with 1 it
  // is refused.
  auto merged =
      read_json_text<MoveDeclaration>(R"({"kind":{"merged":null},"from":["a","b"],"to":"c"})");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->kind, MoveKind::Merged);

  // Too few elements are reported as a wrong length, but a fifth one as trailing characters.
  const std::pair<std::string, std::string> cases[] = {
      {R"(["a", null])", "invalid length 2, expected struct MoveDeclaration with 4 elements"},
      {R"(["a"])", "invalid length 1, expected struct MoveDeclaration with 4 elements"},
      {R"(["a", null, "removed", "s", 1])", "trailing characters"},
      {R"("a")", "invalid type: string \"a\", expected struct MoveDeclaration"},
      {R"({"from":null,"kind":"removed"})", std::string(kNoPaths)},
      {R"({"from":[1],"kind":"removed"})", std::string(kNoPaths)},
      {R"({"from":"a","kind":{"merged":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"from":"a","kind":5})", "expected value"},
      {R"({"from":"a","kind":"Split"})",
       "unknown variant `Split`, expected one of `relocated`, `split`, `merged`, `removed`"},
      {R"({"from":"a","kind":"split","answered_by":"x","answeredBy":"y"})",
       "duplicate field `answeredBy`"},
      {R"({"from":"a","kind":"split","x":1})",
       fmt::format("unknown field `x`, expected {}", kKeys)},
      {R"({"kind":"split"})", "missing field `from`"},
  };
  // The errors of the JSON reader carry a position in the text, which is cut off so that the table
  // can hold the message alone.
  for (const auto& [document, message] : cases)
    EXPECT_EQ(without_position(json_outcome<MoveDeclaration>(document)), message) << document;
}

TEST(Moves, WriteThenReadGivesTheSameDeclaration) {
  // Covers both path forms, an empty list, an empty string, an absent destination and an answer,
  // the cases where writing could lose a distinction.
  const MoveDeclaration moves[] = {
      {MovePaths{"a"}, MovePaths{"b"}, MoveKind::Relocated, std::nullopt},
      {MovePaths{Paths{"a"}}, MovePaths{Paths{"b", "c"}}, MoveKind::Split, std::nullopt},
      {MovePaths{Paths{}}, MovePaths{""}, MoveKind::Merged, std::nullopt},
      {MovePaths{"old"}, std::nullopt, MoveKind::Removed, "050"},
  };
  for (const MoveDeclaration& m : moves) {
    std::string pretty = *render_pretty_json(write_move_declaration(m));
    auto back = read_json_text<MoveDeclaration>(pretty);
    ASSERT_TRUE(back) << pretty << back.error();
    // Equality tells a single path from a list of one, so the writer has to keep the form: the
    // first row must come back as a string and the second row's source as an array.
    EXPECT_EQ(*back, m) << pretty;
  }
  // Keys come out in alphabetical order, the answer is written as answeredBy, and an unset
  // destination is left out instead of becoming null.
  EXPECT_EQ(*render_compact_json(write_move_declaration(moves[3])),
            R"({"answeredBy":"050","from":"old","kind":"removed"})");
  EXPECT_EQ(*render_compact_json(write_move_declaration(moves[1])),
            R"({"from":["a"],"kind":"split","to":["b","c"]})");
}

}  // namespace
}  // namespace brackwell
