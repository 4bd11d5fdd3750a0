/*
 * Reads TOML text into plain structs through record descriptions and checks the values or the
 * error text. A description pairs member names with struct fields, and the outer one refers to the
 * inner one to read its list. Both are built on first use and live until the program ends, which
 * lets them be passed by reference.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/record_reader.h"
#include "core/support/toml_source.h"

namespace brackwell {
namespace {

struct Item {
  std::string name;
  uint64_t count = 0;
  std::vector<std::string> tags;
};

// The order of members matters: array input fills them by position, and the unknown field message
// lists them in this order.
const Record<Item>& item_record() {
  static const Record<Item> record = Record<Item>("Item")
                                         .required("name", &Item::name)
                                         .defaulted("count", &Item::count)
                                         .defaulted("tags", &Item::tags);
  return record;
}

struct Doc {
  std::vector<Item> item;
};

const Record<Doc>& doc_record() {
  static const Record<Doc> record =
      Record<Doc>("Doc").defaulted("item", &Doc::item, list_of(std::cref(item_record())));
  return record;
}

ReadResult<Doc> read(std::string_view text) {
  return read_toml_text<Doc>(text, std::cref(doc_record()));
}

TEST(TomlSource, ReadsRecordsFromTablesArraysAndArraysOfTables) {
  auto doc = read("[[item]]\nname = 'a'\ntags = ['x']\n[[item]]\nname = 'b'\ncount = 3\n");
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->item.size(), 2u);
  EXPECT_EQ(doc->item[0].tags, std::vector<std::string>{"x"});
  EXPECT_EQ(doc->item[1].count, 3u);
  // The inner array fills name and count by position, and the missing tags fall back to their
  // default.
  auto by_position = read("item = [['c', 7]]\n");
  ASSERT_TRUE(by_position) << by_position.error();
  EXPECT_EQ(by_position->item[0].count, 7u);
}

TEST(TomlSource, ErrorsPointAtTheirKeyValueOrTable) {
  struct Case {
    std::string text;
    std::string frame_tail;
  };
  // A bad value is marked at the value, an unknown key at the key, and a missing field at the
  // header of its table, since there is no text to point at. In the second case the 2 stands at
  // column 14.
  const Case cases[] = {
      {"[[item]]\nname = 'a'\ncount = -1\n",
       "3 | count = -1\n  |         ^^\ninvalid value: integer `-1`, expected u64\n"},
      {"[[item]]\nname = 'a'\ntags = ['x', 2]\n",
       "  |              ^\ninvalid type: integer `2`, expected a string\n"},
      {"[[item]]\nnme = 'a'\n",
       "2 | nme = 'a'\n  | ^^^\nunknown field `nme`, expected one of `name`, `count`, `tags`\n"},
      {"[[item]]\ncount = 1\n", "1 | [[item]]\n  | ^^^^^^^^\nmissing field `name`\n"},
  };
  for (const Case& c : cases) {
    auto doc = read(c.text);
    ASSERT_FALSE(doc) << c.text;
    // Only the tail is compared, which leaves out the heading with line and column.
    EXPECT_TRUE(doc.error().ends_with(c.frame_tail)) << c.text << "\n" << doc.error();
  }
}

}  // namespace
}  // namespace brackwell
