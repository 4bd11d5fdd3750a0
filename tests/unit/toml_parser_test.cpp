/*
 * Parses small TOML texts and checks the resulting value tree, the position marks on it, the
 * errors for refused input and the rendered error frame. Marks are line and column pairs that
 * start at 1, count characters and include the last character, and the expected numbers throughout
 * rest on that. The parser tests look values up through two helpers, by key or by document
 * position. The last test calls the renderer directly with hand-made marks, so it does not depend
 * on the parser.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/support/toml_diagnostic.h"
#include "core/support/toml_parser.h"

namespace brackwell {
namespace {

// A miss records a failure but does not stop the test, so a reference must still be returned; the
// static empty value outlives the call. A hit refers into the table, which has to outlive its use.
const Value& entry(const Value& table, std::string_view key) {
  for (const MapEntry& e : table.entries) {
    if (e.key.text == key) return e.value;
  }
  ADD_FAILURE() << "no key " << key;
  static const Value kNone;
  return kNone;
}

// Entries keep document order, so the index checks ordering that lookup by key would hide. An
// index past the end throws.
const MapEntry& entry_at(const Value& table, size_t index) {
  return table.entries.at(index);
}

TEST(TomlParser, TableFlagsAndDocumentOrder) {
  TomlDocument doc = parse_toml(
      "z = 1\n"
      "dotted.x = 2\n"
      "[b.c]\n"
      "[a]\n"
      "inline = { k = 1 }\n"
      "[[list]]\n"
      "[[list]]\n"
      "[b]\n");
  ASSERT_TRUE(doc.ok()) << doc.error->message;
  const Value& root = doc.root;
  // Eight lines give five root entries, because b and list are each named more than once. b holds
  // the third place, where [b.c] first mentions it, even though its own header comes last.
  ASSERT_EQ(root.entries.size(), 5u);
  EXPECT_EQ(entry_at(root, 0).key.text, "z");
  EXPECT_EQ(entry_at(root, 1).key.text, "dotted");
  EXPECT_EQ(entry_at(root, 2).key.text, "b");
  EXPECT_EQ(entry_at(root, 3).key.text, "a");
  EXPECT_EQ(entry_at(root, 4).key.text, "list");

  EXPECT_EQ(entry(root, "dotted").flags, kDottedTable);
  // A table made by a dotted key has no header of its own, so its mark stays at the default.
  EXPECT_EQ(entry(root, "dotted").start, Mark{});
  // [b] defined after [b.c]: no longer implicit, and it takes its header's span.
  const Value& b = entry(root, "b");
  EXPECT_EQ(b.flags, 0);
  EXPECT_EQ(b.start, (Mark{8, 1}));
  EXPECT_EQ(b.end, (Mark{8, 3}));
  EXPECT_EQ(entry(b, "c").start, (Mark{3, 1}));
  EXPECT_EQ(entry(b, "c").end, (Mark{3, 5}));
  EXPECT_EQ(entry(entry(root, "a"), "inline").flags, kInlineTable);
  const Value& list = entry(root, "list");
  EXPECT_EQ(list.flags, kArrayOfTables);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1].start, (Mark{7, 1}));
  EXPECT_EQ(list.items[1].end, (Mark{7, 8}));

  TomlDocument implicit = parse_toml("[x.y]\n");
  ASSERT_TRUE(implicit.ok());
  // x exists only because [x.y] needs a parent. Unlike b above, no later header of its own clears
  // the flag.
  EXPECT_EQ(entry(implicit.root, "x").flags, kImplicitTable);
}

TEST(TomlParser, KeyAndValueMarksCountCharacters) {
  // The accented letters take two bytes each in UTF-8. The quoted key covers columns 1 to 4 in
  // characters, where a byte count would end it at 5 and push the value's start from 8 to 9.
  TomlDocument doc =
      parse_toml("\"ké\" = 'ünï'\n[t]\nlong = [\n  1,\n]\ndt = 1979-05-27 07:32:00Z\n");
  ASSERT_TRUE(doc.ok()) << doc.error->message;
  const MapEntry& first = entry_at(doc.root, 0);
  EXPECT_EQ(first.key.start, (Mark{1, 1}));
  EXPECT_EQ(first.key.end, (Mark{1, 4}));
  EXPECT_EQ(first.value.start, (Mark{1, 8}));
  EXPECT_EQ(first.value.end, (Mark{1, 12}));
  const Value& t = entry(doc.root, "t");
  EXPECT_EQ(entry(t, "long").start, (Mark{3, 8}));
  EXPECT_EQ(entry(t, "long").end, (Mark{5, 1}));
  const Value& dt = entry(t, "dt");
  EXPECT_EQ(dt.kind, ValueKind::DateTime);
  EXPECT_EQ(dt.datetime_kind, DateTimeKind::OffsetDateTime);
  // The text keeps the space between date and time as written. It starts at column 6 and has 20
  // characters, so it ends at 25.
  EXPECT_EQ(dt.text, "1979-05-27 07:32:00Z");
  EXPECT_EQ(dt.end, (Mark{6, 25}));
}

TEST(TomlParser, RefusalsCarryTheirPosition) {
  struct Case {
    std::string text;
    std::string message;
    Mark start;
    Mark end;
  };
  // Positions name the smallest part at fault. For [a.b] that is b at column 4, since a dotted key
  // already made it; for [x.b] it is x, because an inline table cannot be extended.
  // 9223372036854775808 is one above the largest signed 64-bit integer, and its 19 digits span
  // columns 5 to 23. 2021 is not a leap year, so February 29 is refused.
  const Case cases[] = {
      {"a = 1\na = 2\n", "duplicate key `a`", {2, 1}, {2, 1}},
      {"[t]\n[t]\n", "duplicate key `t`", {2, 2}, {2, 2}},
      {"[a]\nb.c = 1\n[a.b]\n", "duplicate key `b`", {3, 4}, {3, 4}},
      {"x = { a = 1 }\n[x.b]\n", "duplicate key `x`", {2, 2}, {2, 2}},
      {"n = 0x_1\n", "invalid integer '0x_1'", {1, 5}, {1, 8}},
      {"n = 9223372036854775808\n", "integer out of range: '9223372036854775808'", {1, 5}, {1, 23}},
      {"d = 2021-02-29\n", "invalid date", {1, 5}, {1, 14}},
      {"s = \"\\q\"\n", "invalid escape '\\q'", {1, 6}, {1, 7}},
      {"k = \n", "expected a value, found a newline", {1, 5}, {1, 5}},
      {"k = 1 2\n", "expected a newline after the expression, found '2'", {1, 7}, {1, 7}},
      {"bad\xff = 1\n", "invalid UTF-8", {1, 4}, {1, 4}},
  };
  for (const Case& c : cases) {
    TomlDocument doc = parse_toml(c.text);
    ASSERT_FALSE(doc.ok()) << c.text;
    EXPECT_EQ(doc.error->message, c.message) << c.text;
    EXPECT_EQ(doc.error->start, c.start) << c.text;
    EXPECT_EQ(doc.error->end, c.end) << c.text;
  }
}

// Each input passes the nesting limit by a different route: arrays, inline tables, both mixed,
// dotted keys and the two header forms. Hitting the limit has to give a normal error rather than
// exhaust the stack through recursion.
TEST(TomlParser, DeepNestingIsAnOrdinaryError) {
  std::string dotted = "a";
  std::string inline_tables = "a = ";
  std::string mixed = "a = ";
  for (int i = 0; i < 20000; ++i) {
    dotted += ".a";
    inline_tables += "{b=";
    mixed += "[{b=";
  }
  // The first three texts are never closed, so the depth error must be raised on the way in,
  // before the missing brackets are noticed.
  for (const std::string& text :
       {"a = " + std::string(100000, '['), inline_tables, mixed, dotted + " = 1\n",
        "[" + dotted + "]\n", "[[" + dotted + "]]\n"}) {
    TomlDocument doc = parse_toml(text);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error->message, "tables and arrays nest deeper than 128 levels");
  }
  // A hundred levels stay under the limit of 128, so ordinary nesting is still accepted.
  std::string fits = "a = " + std::string(100, '[') + std::string(100, ']') + "\n";
  EXPECT_TRUE(parse_toml(fits).ok());
}

TEST(TomlDiagnostic, FrameAndCarets) {
  // The end column is included: columns 2 to 4 give three carets, exactly under foo.
  EXPECT_EQ(render_toml_diagnostic("[foo]\nx = 1\n", {1, 2}, {1, 4}, "unknown field `foo`"),
            "TOML parse error at line 1, column 2\n"
            "  |\n"
            "1 | [foo]\n"
            "  |  ^^^\n"
            "unknown field `foo`\n");
  // Carets count characters, stop at the end of the line and are never fewer than one.
  std::string text = std::string(9, '\n') + "k = \"日本\"\nnext\n";
  EXPECT_EQ(render_toml_diagnostic(text, {10, 5}, {11, 2}, "m"),
            "TOML parse error at line 10, column 5\n"
            "   |\n"
            "10 | k = \"日本\"\n"
            "   |     ^^^^\n"
            "m\n");
  // The carriage return is left out of the frame. Column 5 is just past the four visible
  // characters and still gets one caret.
  EXPECT_EQ(render_toml_diagnostic("a = \r\n", {1, 5}, {1, 5}, "m"),
            "TOML parse error at line 1, column 5\n"
            "  |\n"
            "1 | a = \n"
            "  |     ^\n"
            "m\n");
}

}  // namespace
}  // namespace brackwell
