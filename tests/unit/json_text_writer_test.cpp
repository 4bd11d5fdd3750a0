// The canonical text writer against the value-tree rendering it replaces on
// the hot paths: the same bytes for every kind of value, at any depth, and
// the same failure for a text that is not UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "core/support/json_reader.h"
#include "core/support/json_text_writer.h"
#include "core/support/json_write.h"
#include "tests/support/reading.h"

namespace brackwell {
namespace {

std::string written(const Json& value) {
  std::string out;
  JsonTextWriter writer(out);
  writer.json(value);
  EXPECT_FALSE(writer.error());
  return out + "\n";
}

// Objects nested past the indent the writer keeps ready, with a list and a
// text at the bottom.
std::string deep_objects(size_t levels) {
  std::string text;
  for (size_t i = 0; i < levels; ++i) text += R"({"k": 1, "level": )";
  text += R"(["x", {"b": "y"}])";
  for (size_t i = 0; i < levels; ++i) text += "}";
  return text;
}

TEST(JsonTextWriter, WritesEveryValueAsTheTreeRenderingDoes) {
  const std::string cases[] = {
      "null",
      "true",
      "0",
      "-9223372036854775808",
      "18446744073709551615",
      "2.5",
      "1e100",
      "-0.0",
      "1.0",
      R"("")",
      R"("q\" b\\ \b\f\n\r\t \u0001\u001f / \u007f caf\u00e9 \ud83d\ude00")",
      "[]",
      "{}",
      "[[], {}, [[]], {\"a\": {}}]",
      R"({"b": 1, "a": [1, {"z": null, "y": [true, false]}], "B": "x", "a-b": {"k": []}})",
      R"({"\u00e9": 1, "e": 2, "\u0000": 3, "": 4})",
      R"([[[[[[[[[[[[[[[[[[[[["deep"]]]]]]]]]]]]]]]]]]]]])",
      // Escapes at a word's first and last byte, in keys and values; long
      // texts above ASCII without an escape.
      R"({"k\"ey": "12345678", "abcdefg\n": "1234567\"", "\tabcdefgh": ["\u0001bcdefgh"]})",
      R"({"caf\u00e9 long key": "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 end"})",
      // Escapes in the second block of sixteen, beside DEL and a space.
      R"({"0123456789abcdef0123456789abcd\u001f": "0123456789abcdef\u007f \u001f0123456789abcdef\\"})",
      deep_objects(31),
      deep_objects(40),
  };
  for (const std::string& text : cases) {
    const Json value = testing::json_value(text);
    EXPECT_EQ(written(value), render_pretty_json(value).value()) << text;
  }
}

// A value written into place inside a larger document is indented for its
// depth: one line break and two spaces per level.
TEST(JsonTextWriter, WritesAtTheDepthItIsGiven) {
  const Json value = testing::json_value(R"({"a": [1, {"b": []}], "c": {}})");
  std::string out;
  JsonTextWriter writer(out, 2);
  writer.json(value);
  EXPECT_EQ(out,
            "{\n"
            "      \"a\": [\n"
            "        1,\n"
            "        {\n"
            "          \"b\": []\n"
            "        }\n"
            "      ],\n"
            "      \"c\": {}\n"
            "    }");
}

TEST(JsonTextWriter, InvalidUtf8FailsWithTheTreeRenderingsMessage) {
  for (std::string bad : {std::string("bad \xFF byte"), std::string("cut \xC3"),
                          std::string("\xED\xA0\x80 surrogate"), std::string("\xC0\xAF")}) {
    Json tree = Json::object();
    tree["k"] = bad;
    auto expected = render_pretty_json(tree);
    ASSERT_FALSE(expected) << bad;

    std::string out;
    JsonTextWriter writer(out);
    writer.begin_object();
    writer.key("k");
    writer.text(bad);
    writer.end_object();
    ASSERT_TRUE(writer.error()) << bad;
    EXPECT_EQ(*writer.error(), expected.error().message());
  }
}

// The bad byte is met in an eight-byte word, in the bytes after the last
// word and beside an escape; the text before it is never left behind.
TEST(JsonTextWriter, TextThatIsNotUtf8AppendsNothing) {
  for (std::string bad :
       {std::string("\xFF"), std::string("long ascii run \xC3"), std::string("ab\"\n\xE2\x82"),
        std::string("\t\xED\xA0\x80 twelve more"), std::string("abcdefgh\xF5\x80\x80\x80")}) {
    std::string out = "kept";
    EXPECT_FALSE(append_json_text(out, bad)) << bad;
    EXPECT_EQ(out, "kept") << bad;
  }
  std::string out = "kept";
  EXPECT_TRUE(append_json_text(out, "caf\xC3\xA9 \"\\\x01 \xF0\x9F\x98\x80 long tail"));
  EXPECT_EQ(out, "kept\"caf\xC3\xA9 \\\"\\\\\\u0001 \xF0\x9F\x98\x80 long tail\"");
}

// Texts are tested in blocks, words that may overlap and single bytes by
// their length: an escape, a byte above ASCII or a bad byte at any place of
// a text of any length up to past two blocks, as a key and as a value.
TEST(JsonTextWriter, SeesEveryByteOfATextWhateverItsLength) {
  const std::string specials[] = {"\"", "\\", "\n", "\x1f", "\x7f", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (const std::string& special : specials) {
        std::string text(length, 'a');
        text.replace(at, 1, special);
        Json value = Json::object();
        value[text] = text;
        EXPECT_EQ(written(value), render_pretty_json(value).value()) << length << " " << at;
      }
      std::string bad(length, 'a');
      bad[at] = '\xFF';
      std::string out;
      EXPECT_FALSE(append_json_text(out, bad)) << length << " " << at;
      EXPECT_EQ(out, "");
    }
  }
}

// Members handed over in any order come out in key order; a key given twice
// keeps its later value, as assigning it twice in a tree does.
TEST(JsonObjectText, SortsMembersBytewiseAndKeepsTheLaterOfTwo) {
  const std::vector<std::string> list = {"x", "y"};
  const std::vector<std::string> none;
  const std::optional<std::string> four = "4";
  const std::optional<std::string> absent;
  std::string out;
  JsonTextWriter writer(out);
  JsonObjectText o(writer);
  o.text("b", "1");
  o.text_list("list", list);
  o.text_list("empty", none);
  o.optional_text("absent", absent);
  o.boolean("B", false);
  o.text("a-b", "2");
  o.text("b", "3");
  o.optional_text("a", four);
  o.write();

  Json tree = Json::object();
  tree["b"] = "1";
  tree["list"] = list;
  tree["B"] = false;
  tree["a-b"] = "2";
  tree["b"] = "3";
  tree["a"] = "4";
  EXPECT_EQ(out + "\n", render_pretty_json(tree).value());
}

}  // namespace
}  // namespace brackwell
