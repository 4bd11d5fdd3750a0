/*
 * Checks the shared text helpers on small literals: white space, UTF-8, escaping for messages and
 * for the terminal, and the one spelling of floating-point numbers. The expected values are exact
 * because other output is built from these helpers and a changed character would show there. Two
 * escapers are kept apart: one for quoted text, which also escapes quotes and backslashes, and one
 * for the terminal, which leaves those as they are.
 */
#include <gtest/gtest.h>

#include "core/support/describe_value.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

TEST(WhiteSpace, ExactlyTheTwentyFiveCodePoints) {
  size_t count = 0;
  // Walks the entire code space, so an extra character anywhere is noticed by the count. The
  // samples below then check that the right ones are among the 25.
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    if (is_white_space(c)) ++count;
  EXPECT_EQ(count, 25u);
  for (char32_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  // Near misses: zero-width space, byte order mark, Mongolian vowel separator and a control
  // character just below the space. None has the White_Space property.
  for (char32_t c : {0x200B, 0xFEFF, 0x180E, 0x1F})
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(WhiteSpace, TrimAndBlank) {
  EXPECT_EQ(trim_white_space("  a b\t\n"), "a b");
  // The trimmed characters take two or three bytes each, so trimming has to step by whole
  // characters from both ends.
  EXPECT_EQ(trim_white_space("\u3000\u00a0x\u2029"), "x");
  EXPECT_EQ(trim_white_space_start(" x "), "x ");
  EXPECT_EQ(trim_white_space_end(" x "), " x");
  // A zero-width space is not white space, so it stays.
  EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");
  // The empty text counts as blank.
  for (const char* blank : {"", " ", "\t\n\r\v\f", "\u00a0\u00a0", "\u3000", "\u1680\u205f"})
    EXPECT_TRUE(is_blank(blank)) << blank;
  EXPECT_FALSE(is_blank(" a "));
  EXPECT_FALSE(is_blank("\u200b"));
}

TEST(Utf8, CountsCodePoints) {
  EXPECT_EQ(count_chars(""), 0u);
  EXPECT_EQ(count_chars("abc"), 3u);
  // Five bytes, three characters: each accented letter takes two.
  EXPECT_EQ(count_chars("\u00e9t\u00e9"), 3u);
  EXPECT_EQ(count_chars("\U0001F600x"), 2u);
}

TEST(Utf8, ValidationRefusesEveryIllFormedShape) {
  EXPECT_TRUE(is_valid_utf8("plain \u00e9 \u20ac \U0010FFFF"));
  // In order: a continuation byte alone, overlong forms of two and three bytes, a surrogate, a
  // value above U+10FFFF, a five-byte form, a sequence cut short and a byte that UTF-8 never uses.
  // A failure prints the length, since the bytes themselves are not printable.
  for (std::string bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF8\x88\x80\x80\x80", "\xE2\x82", "a\xFF"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad.size();
}

TEST(Utf8, LossyDecodingReplacesMaximalSubparts) {
  // One U+FFFD per maximal ill-formed subsequence (the Unicode practice).
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(decode_utf8_lossy("ok"), "ok");
  EXPECT_EQ(decode_utf8_lossy("a\xFF"
                              "b"),
            "a" + r + "b");
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82"), r);  // truncated 3-byte sequence
  // The broken sequence ends before the 'A', which must be kept and not swallowed as its missing
  // third byte. The literal is split because 'A' would otherwise extend the hex escape.
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82"
                              "A"),
            r + "A");
  EXPECT_EQ(decode_utf8_lossy("\xC0\xAF"), r + r);          // overlong: no lead byte C0
  // After ED only 80 to 9F may follow, so A0 cannot join it and each of the three bytes is
  // replaced by itself. The next case is a proper start of a four-byte character and gives just
  // one replacement.
  EXPECT_EQ(decode_utf8_lossy("\xED\xA0\x80"), r + r + r);  // surrogate
  EXPECT_EQ(decode_utf8_lossy("\xF0\x9F\x98"), r);
  EXPECT_EQ(decode_utf8_lossy("\xF0\x9F\x98\x80"), "\U0001F600");
}

TEST(QuotedText, EscapesAsMessagesQuoteIt) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  // The row with a NUL passes its length of 5, because a plain literal would end at the NUL and
  // lose the 'x'. The single quote stays as it is, since the quoted text stands between double
  // quotes.
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"hi\"\\", "say \\\"hi\\\"\\\\"},
      {"t\tr\rn\n", "t\\tr\\rn\\n"},
      {std::string("nul\0x", 5), "nul\\0x"},
      {"\x01\x7f", "\\u{1}\\u{7f}"},
      {"caf\u00e9 \u20ac \u4e2d", "caf\u00e9 \u20ac \u4e2d"},  // printable non-ASCII stays
      {"e\u0301", "e\\u{301}"},                                // combining mark
      {"\u00a0\u200b\u2028", "\\u{a0}\\u{200b}\\u{2028}"},     // spaces, format, line separator
      {"\U000E0001", "\\u{e0001}"},
      {"'", "'"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_quoted(c.text), c.quoted) << c.quoted;
  EXPECT_EQ(describe_string("a\"b"), "string \"a\\\"b\"");
}

TEST(QuotedText, ControlCharactersAloneForTheTerminal) {
  EXPECT_EQ(escape_control_characters("ops \"k\" \\ \xc3\xa9"), "ops \"k\" \\ \xc3\xa9");
  EXPECT_EQ(escape_control_characters("\x1b[31mred\x7f\n\xc2\x9b\xff"),
            "\\u{1b}[31mred\\u{7f}\\u{a}\\u{9b}\\u{ff}");
}

TEST(QuotedText, ControlCharactersByLineAndJoined) {
  // Only the line feed separates lines: it is kept, also when doubled or at the end, while the
  // carriage return before it is escaped.
  EXPECT_EQ(escape_control_characters_by_line("a\x1b\n\nb\r\n"), "a\\u{1b}\n\nb\\u{d}\n");
  EXPECT_EQ(escape_control_characters_by_line(""), "");
  // Empty items keep their place, so two separators stand side by side. The escaping applies to
  // the items, and a line feed inside one cannot pass for a break.
  EXPECT_EQ(join_escaped({"a\x07", "", "b\n"}, ", "), "a\\u{7}, , b\\u{a}");
  EXPECT_EQ(join_escaped({}, ", "), "");
}

TEST(QuotedText, EscapedColumnIsPaddedAsPrinted) {
  // The width counts the escaped text in characters, not the raw bytes.
  EXPECT_EQ(escaped_column({"a\x1b", "\xc3\xa9\xc3\xa9", "abcdefghi"}),
            (std::vector<std::string>{"a\\u{1b}  ", "\xc3\xa9\xc3\xa9       ", "abcdefghi"}));
  EXPECT_EQ(escaped_column({}), std::vector<std::string>{});
  std::string out = "x\n";
  // The line feed inside the text is escaped and a single one is added at the end, so one call
  // adds exactly one line after what the string already held.
  append_escaped_line(out, "p\tq\nr");
  EXPECT_EQ(out, "x\np\\u{9}q\\u{a}r\n");
}

TEST(FloatText, OneFormatForTheWholeSystem) {
  // The canonical writer's own digits: shortest round trip, ".0" on whole
  // numbers, an exponent with sign and at least two digits below 1e-4 and from 1e15 up.
  EXPECT_EQ(format_float(0.5), "0.5");
  EXPECT_EQ(format_float(1.0), "1.0");
  EXPECT_EQ(format_float(-2.0), "-2.0");
  EXPECT_EQ(format_float(0.1), "0.1");
  EXPECT_EQ(format_float(100000.0), "100000.0");
  EXPECT_EQ(format_float(1e14), "100000000000000.0");
  EXPECT_EQ(format_float(1e15), "1e+15");
  EXPECT_EQ(format_float(1e16), "1e+16");
  // The literal has no exact double and rounds to 2 to the 64th; the digits shown are the shortest
  // that read back as that value.
  EXPECT_EQ(format_float(18446744073709551615.0), "1.8446744073709552e+19");
  EXPECT_EQ(format_float(0.0001), "0.0001");
  EXPECT_EQ(format_float(0.00001), "1e-05");
  EXPECT_EQ(format_float(1e300), "1e+300");
  // The sign of zero is kept, so that the text reads back as the same value.
  EXPECT_EQ(format_float(-0.0), "-0.0");
  // The smallest positive double, where a single digit is enough to read it back.
  EXPECT_EQ(format_float(5e-324), "5e-324");
  EXPECT_EQ(format_float(1.0 / 0.0), "inf");
  EXPECT_EQ(format_float(-1.0 / 0.0), "-inf");
  EXPECT_EQ(format_float(0.0 / 0.0), "NaN");
  EXPECT_EQ(describe_float(2.5), "floating point `2.5`");
}

}  // namespace
}  // namespace brackwell
