/*
 * Checks how the YAML text of a compaction plan becomes a CompactPlan. The first tests cover
 * defaults, scalars and aliases in plans that parse; the others feed in plans that do not, and
 * compare the error with its path into the document and its line and column. Message wording is
 * compared exactly, except for syntax errors.
 */
#include <gtest/gtest.h>

#include "core/compact/plan.h"
#include "core/support/error_value.h"

namespace brackwell {
namespace {

CompactPlan plan_of(const std::string& text) {
  auto plan = parse_compact_plan(text);
  // A failed parse is reported here and an empty plan returned, so the calling test carries on to
  // its own checks instead of reading a plan that is not there.
  EXPECT_TRUE(plan.has_value()) << text << "\n" << (plan ? "" : plan.error().message());
  return plan ? std::move(*plan) : CompactPlan{};
}

TEST(CompactPlan, EmptyDocumentsAreTheDefaultPlan) {
  for (const char* text : {"", "# only a comment\n", "---\n", "---\n...\n"}) {
    CompactPlan plan = plan_of(text);
    EXPECT_TRUE(plan.remove.empty()) << text;
    EXPECT_EQ(plan.renumber, Renumber::Contiguous) << text;
    EXPECT_EQ(plan.foreign_projects, std::vector<std::string>{"QRM"}) << text;
    EXPECT_TRUE(plan.retire.empty()) << text;
  }
  // Leaving the key out gives the default list, but writing it with no value gives an empty one.
  // That is how a plan can clear the default.
  EXPECT_TRUE(plan_of("foreign_projects:\n").foreign_projects.empty());
  EXPECT_EQ(plan_of("renumber: none\n").renumber, Renumber::None);
}

TEST(CompactPlan, ScalarsAreReadAsWritten) {
  // Values are kept as text and not turned into numbers: 042 and "042" both give 042, and true
  // gives the word true. Quotes matter only for null, since ~ or nothing at all means no value
  // while "null" is the word. The unknown note is skipped in a remove entry, though a retire entry
  // refuses one.
  CompactPlan plan = plan_of(
      "remove:\n"
      "  - spec: 042\n"
      "    answered_by: 7\n"
      "    note: skipped\n"
      "  - {spec: \"042\", answered_by: true}\n"
      "retire:\n"
      "  - path: docs/old.md\n"
      "    forms: {glob: ~, path: \"null\", citation: 012}\n"
      "    units:\n"
      "      - {spec: 001-a, edge: true, action: retarget, to: ~}\n"
      "      - {spec: 001-a, edge: e, action: withdraw, to: \"null\", acknowledge_approved: True}\n"
      "      - spec: 001-a\n"
      "        edge: e\n"
      "        action: retarget\n"
      "        to:\n"
      "  - path: docs/\n"
      "    kind: directory\n"
      "    forms: {glob: a/, glob: b/}\n");
  // The size is asserted first because the lines after it index into the list.
  ASSERT_EQ(plan.remove.size(), 2u);
  EXPECT_EQ(plan.remove[0].spec, "042");
  EXPECT_EQ(plan.remove[0].answered_by, "7");
  EXPECT_EQ(plan.remove[1].spec, "042");
  EXPECT_EQ(plan.remove[1].answered_by, "true");
  ASSERT_EQ(plan.retire.size(), 2u);
  const RetireEntry& first = plan.retire[0];
  EXPECT_EQ(first.kind, RetireKind::File);
  EXPECT_EQ(first.forms.at("glob"), std::nullopt);
  EXPECT_EQ(first.forms.at("path"), "null");
  EXPECT_EQ(first.forms.at("citation"), "012");
  ASSERT_EQ(first.units.size(), 3u);
  EXPECT_EQ(first.units[0].edge, "true");
  EXPECT_EQ(first.units[0].to, std::nullopt);
  EXPECT_EQ(first.units[1].to, "null");
  // True with a capital is read as a boolean, while yes is refused as a string in the message
  // table.
  EXPECT_TRUE(first.units[1].acknowledge_approved);
  EXPECT_FALSE(first.units[0].acknowledge_approved);
  EXPECT_EQ(first.units[2].to, std::nullopt);
  EXPECT_EQ(plan.retire[1].kind, RetireKind::Directory);
  EXPECT_EQ(plan.retire[1].forms.at("glob"), "b/");  // a form given twice keeps the later
}

TEST(CompactPlan, AnchorsAndAliasesAreFollowed) {
  CompactPlan plan = plan_of(
      "remove:\n"
      "  - &gone {spec: 002-b, answered_by: 003-c}\n"
      "  - *gone\n");
  ASSERT_EQ(plan.remove.size(), 2u);
  // The alias has to bring the whole entry along, not just its first field.
  EXPECT_EQ(plan.remove[1].answered_by, "003-c");
}

TEST(CompactPlan, ReaderMessagesNameThePlaceAndPosition) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines and columns count from 1: in `renumber: None` the key, colon and blank take ten columns,
  // so the value is at 11. An unknown or repeated field is placed at its key, a wrong value at the
  // value, and a missing field at the start of its entry. Fields are checked in the order written,
  // so the bad action w is reported before the unknown x behind it. The error for several
  // documents has no position.
  for (
      const Case& c : std::initializer_list<Case>{
          {"renumber: None\n",
           "renumber: unknown variant `None`, expected `contiguous` or `none` at line 1 column 11"},
          {"a: 1\n---\nb: 2\n",
           "deserializing from YAML containing more than one document is not supported"},
          {"x: 1\n",
           "unknown field `x`, expected one of `remove`, `renumber`, `foreign_projects`, `retire` "
           "at line 1 column 1"},
          {"retire:\n  - path: a\n    note: b\n",
           "retire[0]: unknown field `note`, expected one of `path`, `kind`, `forms`, `units`, "
           "`historical_files`, `historical_sections` at line 3 column 5"},
          {"retire:\n  - path: a\n    units:\n      - {spec: s, edge: e, action: w, x: 1}\n",
           "retire[0].units[0].action: unknown variant `w`, expected `withdraw` or `retarget` at "
           "line 4 column 36"},
          {"retire:\n  - path: a\n    units:\n      - {spec: s, edge: e, action: withdraw, x: 1}\n",
           "retire[0].units[0]: unknown field `x`, expected one of `spec`, `edge`, `action`, "
           "`to`, `acknowledge_approved` at line 4 column 46"},
          {"retire:\n  - path: a\n    kind: Directory\n",
           "retire[0].kind: unknown variant `Directory`, expected `file` or `directory` at line 3 "
           "column 11"},
          {"remove:\n  -\n", "remove[0]: missing field `spec` at line 2 column 4"},
          {"retire:\n  -\n", "retire[0]: missing field `path` at line 2 column 4"},
          {"remove:\n  - spec: a\n", "remove[0]: missing field `answered_by` at line 2 column 5"},
          {"remove:\n  spec: a\n",
           "remove: invalid type: map, expected a sequence at line 2 column 3"},
          {"remove: [[a]]\n",
           "remove[0]: invalid type: sequence, expected struct RemoveEntry at line 1 column 10"},
          {"remove:\n  - spec: [a]\n    answered_by: b\n",
           "remove[0].spec: invalid type: sequence, expected a string at line 2 column 11"},
          {"retire:\n  - path: a\n    forms: [glob]\n",
           "retire[0].forms: invalid type: sequence, expected a map at line 3 column 12"},
          {"retire:\n  - path: a\n    units:\n      - {spec: s, edge: e, action: withdraw, "
           "acknowledge_approved: yes}\n",
           "retire[0].units[0].acknowledge_approved: invalid type: string \"yes\", expected a "
           "boolean at line 4 column 68"},
          {"remove: []\nremove: []\n", "duplicate field `remove` at line 2 column 1"},
          {"retire:\n  - {path: a, path: b}\n",
           "retire[0]: duplicate field `path` at line 2 column 15"},
          {"- 1\n", "invalid type: sequence, expected struct CompactPlan at line 1 column 1"},
      }) {
    auto plan = parse_compact_plan(c.text);
    ASSERT_FALSE(plan.has_value()) << c.text;
    EXPECT_EQ(plan.error().kind(), ErrorKind::Config) << c.text;
    EXPECT_EQ(plan.error().message(), std::string("compact plan: ") + c.message) << c.text;
  }
}

TEST(CompactPlan, SyntaxErrorsCarryTheReadersText) {
  auto plan = parse_compact_plan("remove: [\n");
  ASSERT_FALSE(plan.has_value());
  EXPECT_TRUE(plan.error().message().starts_with("compact plan: "));
  // The wording of a syntax error comes from the YAML reader, so only the prefix and the mention
  // of a line are checked.
  EXPECT_NE(plan.error().message().find("line"), std::string::npos);
}

}  // namespace
}  // namespace brackwell
