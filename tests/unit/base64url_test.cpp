#include <gtest/gtest.h>

#include <string>

#include "core/support/base64url.h"

namespace brackwell {
namespace {

TEST(Base64Url, EncodesTheRfcVectorsWithoutPadding) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      // The two characters that differ from the standard alphabet.
      {"\xfb\xff", "-_8"},
      {"\xff\xff\xff", "____"},
      {std::string("\0", 1), "AA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64url_encode(c.bytes), c.text);
    auto decoded = base64url_decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, c.bytes);
  }
}

TEST(Base64Url, RoundTripsEveryByteAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<char>(i));
    auto decoded = base64url_decode(base64url_encode(bytes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64Url, RefusesEveryOtherSpelling) {
  const char* refused[] = {
      "A",       // remainder 1
      "Zm9vY",   // remainder 1 after whole groups
      "Zg==",    // padding
      "Zg=",     //
      "Zm9v+g",  // standard alphabet
      "Zm9v/w",  //
      "Zh",      // spare bits set in the last of two
      "Zm9",     // spare bits set in the last of three
      "Zm 9v",   // white space
      "Zm9v\n",  //
      "\xc3\xa9"
      "AA",  // a byte outside ASCII
  };
  for (const char* text : refused) EXPECT_FALSE(base64url_decode(text)) << text;
}

}  // namespace
}  // namespace brackwell
