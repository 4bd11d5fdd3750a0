/*
 * Pins down what the JSON reader accepts, the exact message and position of each refusal, and the
 * values it builds. Most tests run a table of texts through parse_json_document, which fills
 * either a Value, with source marks and every member in order, or an nlohmann::json. The nesting
 * test also drives JsonParser directly, where skip_value checks a value without building it and
 * finish then checks that nothing is left over.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/support/json_reader.h"

namespace brackwell {
namespace {

// Folds both results into one string, so a table compares the full message with its position, and
// a text accepted by mistake shows up as "accepted".
std::string refusal(std::string_view text) {
  Value value;
  ReadStatus status = parse_json_document(text, value);
  return status.ok() ? "accepted" : status.message();
}

TEST(JsonReader, TokenErrorsWithTheirPositions) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n", "EOF while parsing a value at line 2 column 0"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"\n  ]", "expected value at line 2 column 3"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"[,1]", "expected value at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\n x", "trailing characters at line 3 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST(JsonReader, NestingLimitCountsBuiltLevelsOnly) {
  // 127 levels is the deepest tree that is built; one more is refused at its opening bracket,
  // before any closing one is seen.
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(refusal(ok), "accepted");
  std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(refusal(deep), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // Each level is five bytes and objects count like lists, so the 128th brace stands at column 127
  // * 5 + 1 = 636.
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(refusal(objects), "recursion limit exceeded at line 1 column 636");

  // Skipping checks a value of any depth without counting it.
  const std::string very_deep = "[" + std::string(100000, '[') + std::string(100000, ']') + "]";
  JsonParser parser(very_deep);
  EXPECT_TRUE(parser.skip_value());
  EXPECT_TRUE(parser.finish());
  // The brackets take columns 1 to 1000, then '1' and ',' follow, so the wrong closing brace is at
  // 1003. Skipping therefore still checks the grammar and keeps exact positions at a depth that
  // building would refuse.
  const std::string unbalanced = std::string(1000, '[') + "1,}";
  JsonParser broken(unbalanced);
  EXPECT_EQ(broken.skip_value().message(), "expected value at line 1 column 1003");
}

TEST(JsonReader, NumbersKeepTheirKindOverTheWholeRange) {
  struct Case {
    std::string text;
    ValueKind kind;
    std::string shown;  // the integer, or the float in the system's format
  };
  // The rows sit on both sides of each limit: up to 2^63 - 1 is Int, from there to 2^64 - 1 UInt,
  // and anything larger, or below -2^63, becomes Float and may lose digits. A fraction or exponent
  // makes a Float even when the value is whole, as with 1E2. "-0" is Int and drops its sign, and
  // 1e-400 underflows to 0.0, whereas 1e400 is refused.
  const Case cases[] = {
      {"0", ValueKind::Int, "0"},
      {"-0", ValueKind::Int, "0"},
      {"9223372036854775807", ValueKind::Int, "9223372036854775807"},
      {"9223372036854775808", ValueKind::UInt, "9223372036854775808"},
      {"18446744073709551615", ValueKind::UInt, "18446744073709551615"},
      {"18446744073709551616", ValueKind::Float, "1.8446744073709552e+19"},
      {"-9223372036854775808", ValueKind::Int, "-9223372036854775808"},
      {"-9223372036854775809", ValueKind::Float, "-9.223372036854776e+18"},
      {"1.5", ValueKind::Float, "1.5"},
      {"1E2", ValueKind::Float, "100.0"},
      {"-2.5e-3", ValueKind::Float, "-0.0025"},
      {"1e-400", ValueKind::Float, "0.0"},
      {"123456789012345678901234567890", ValueKind::Float, "1.2345678901234568e+29"},
  };
  for (const Case& c : cases) {
    Value v;
    ASSERT_TRUE(parse_json_document(c.text, v)) << c.text;
    EXPECT_EQ(v.kind, c.kind) << c.text;
    // The kind tells which field holds the number, so only that one is read. The library's dump
    // keeps ".0" on whole floats, which is why 1E2 shows as 100.0.
    std::string shown = v.kind == ValueKind::Int    ? std::to_string(v.integer)
                        : v.kind == ValueKind::UInt ? std::to_string(v.unsigned_integer)
                                                    : nlohmann::json(v.number).dump();
    EXPECT_EQ(shown, c.shown) << c.text;
  }
}

TEST(JsonReader, StringsDecodeEscapesAndSurrogatePairs) {
  Value v;
  ASSERT_TRUE(parse_json_document(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000z")", v));
  // The length is given because the text contains a NUL, at which a plain literal would be cut
  // off. It counts bytes: nine single ones up to the tab, two for U+00E9, four for the surrogate
  // pair joined into one character, then the NUL and 'z', 17 in all.
  EXPECT_EQ(v.text, std::string("a\"\\/\b\f\n\r\t\u00e9\U0001F600\0z", 17));
  // Unescaped UTF-8 passes through unchanged, and so does DEL, which is not among the control
  // characters refused up to U+001F.
  ASSERT_TRUE(parse_json_document("\"raw \xE2\x82\xAC \x7F\"", v));
  EXPECT_EQ(v.text, "raw \u20ac \x7f");
}

TEST(JsonReader, TreesKeepOrderAndDuplicatesOrTheLastValue) {
  const std::string text = "{\"b\": [1, {\"x\": null}],\n \"a\": true, \"b\": \"again\"}";
  Value v;
  ASSERT_TRUE(parse_json_document(text, v));
  // Both "b" members stay in the tree, so code that looks up a key in a Value has to decide which
  // of the two counts.
  ASSERT_EQ(v.entries.size(), 3u);
  EXPECT_EQ(v.entries[0].key.text, "b");
  EXPECT_EQ(v.entries[2].key.text, "b");
  EXPECT_EQ(v.entries[2].value.text, "again");
  // Marks: first and last character of each value.
  EXPECT_EQ(v.start, (Mark{1, 1}));
  // The second line begins with a space, which puts `true` at columns 7 to 10 and the closing
  // brace at 25. End marks are inclusive, and marks of strings and keys take in their quotes.
  EXPECT_EQ(v.end, (Mark{2, 25}));
  EXPECT_EQ(v.entries[1].value.start, (Mark{2, 7}));
  EXPECT_EQ(v.entries[1].value.end, (Mark{2, 10}));
  EXPECT_EQ(v.entries[0].key.start, (Mark{1, 2}));

  nlohmann::json j;
  ASSERT_TRUE(parse_json_document(text, j));
  EXPECT_EQ(j, nlohmann::json::parse(text));
  // Unlike the Value tree, the JSON object holds one member per key, and the later "b" replaces
  // the list.
  EXPECT_EQ(j["b"], "again");
  EXPECT_TRUE(j["a"].is_boolean());
  // The library's number types are kept apart: 5 is stored as unsigned, -5 as a signed integer,
  // and 1.0 remains a float though it is whole.
  ASSERT_TRUE(parse_json_document("[5, -5, 1.0]", j));
  EXPECT_TRUE(j[0].is_number_unsigned());
  EXPECT_TRUE(j[1].is_number_integer());
  EXPECT_TRUE(j[2].is_number_float());
}

}  // namespace
}  // namespace brackwell
