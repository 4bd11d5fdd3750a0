/*
 * Pins the exact text that the pretty and compact JSON writers produce. Cases parse or build a
 * Json value, render it and compare the whole result, which fixes key order, indentation, escapes
 * and number forms together. The last test closes the loop by reading canonical text and writing
 * it back.
 */
#include <gtest/gtest.h>

#include "core/support/describe_value.h"
#include "core/support/json_reader.h"
#include "core/support/json_write.h"
#include "tests/support/reading.h"

namespace brackwell {
namespace {

TEST(CanonicalJson, PrettyTextIsSortedIndentedAndEndsWithOneLineFeed) {
  // Keys sort by byte value: B (0x42) comes before a (0x61), and a-b before a/b because the dash
  // (0x2D) is below the slash (0x2F).
  auto text = render_pretty_json(testing::json_value(
      R"({"b":1,"a":[],"c":{},"B":[1,{"z":null,"y":true}],"a-b":-2,"a/b":"x"})"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"B\": [\n"
            "    1,\n"
            "    {\n"
            "      \"y\": true,\n"
            "      \"z\": null\n"
            "    }\n"
            "  ],\n"
            "  \"a\": [],\n"
            "  \"a-b\": -2,\n"
            "  \"a/b\": \"x\",\n"
            "  \"b\": 1,\n"
            "  \"c\": {}\n"
            "}\n");
  EXPECT_EQ(*render_pretty_json(Json::object()), "{}\n");
  EXPECT_EQ(*render_pretty_json(Json::array()), "[]\n");
}

TEST(CanonicalJson, CompactTextHasNoWhiteSpace) {
  EXPECT_EQ(*render_compact_json(testing::json_value(R"({"b": 1, "a": [1, 2, {}], "c": "x y"})")),
            R"({"a":[1,2,{}],"b":1,"c":"x y"})");
}

TEST(CanonicalJson, EscapesOnlyQuoteBackslashAndControls) {
  // The length 26 counts bytes, two for the accented letter and four for the emoji. It must change
  // with the literal, or the string is cut inside a character.
  Json value = std::string("q\" b\\ \b\f\n\r\t \x01\x1f / \x7f \u00e9 \U0001F600", 26);
  EXPECT_EQ(*render_compact_json(value),
            "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f / \x7f \u00e9 \U0001F600\"");
}

TEST(CanonicalJson, InvalidUtf8IsAnInternalError) {
  Json value = Json::object();
  value["k"] = std::string("bad \xFF byte");
  auto pretty = render_pretty_json(value);
  ASSERT_FALSE(pretty);
  EXPECT_EQ(pretty.error().kind(), ErrorKind::Internal);
  EXPECT_NE(pretty.error().message().find("invalid UTF-8"), std::string::npos);
  // 0xC3 opens a two-byte sequence whose second byte is missing, so cut-off text fails too.
  EXPECT_FALSE(render_compact_json(Json(std::string("\xC3"))));
}

TEST(CanonicalJson, NumbersKeepKindAndTheSystemsFloatFormat) {
  EXPECT_EQ(*render_compact_json(
                testing::json_value("[0, -0, 18446744073709551615, -9223372036854775808]")),
            "[0,0,18446744073709551615,-9223372036854775808]");
  // The last input is one above the largest unsigned 64-bit integer, so it is read as a float.
  EXPECT_EQ(*render_compact_json(
                testing::json_value("[1.0, 1e2, 0.5, 1e16, 1e-5, 18446744073709551616]")),
            "[1.0,100.0,0.5,1e+16,1e-05,1.8446744073709552e+19]");
  for (double d : {0.1, 2.5, 1.0 / 3, 123456.789, 1e-7, 6.02214076e23, 5e-324})
    EXPECT_EQ(*render_compact_json(Json(d)), format_float(d));
}

TEST(CanonicalJson, ReadingAndWritingBackIsTheIdentityOnCanonicalText) {
  const std::string canonical =
      "{\n  \"a\": [\n    1.5,\n    \"\\u0000\\n\"\n  ],\n  \"b\": {\n    \"c\": false\n  }\n}\n";
  EXPECT_EQ(*render_pretty_json(testing::json_value(canonical)), canonical);
}

}  // namespace
}  // namespace brackwell
