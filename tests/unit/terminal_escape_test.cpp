// The one escaper of the text answers, for the characters that reorder or
// break a line as for the controls, and the command-line parser's echo of
// what it did not understand.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/arg_parser.h"
#include "cli/grammar.h"
#include "core/support/text.h"
#include "tests/support/terminal_text.h"

namespace brackwell {
namespace {

using testing::first_raw_control;

// Each row is checked through the whole-text escaper and the by-line one, then the same rules are
// seen through the column, line and join helpers. A helper that skipped the shared escaping would
// fail here on its own.
TEST(TerminalEscape, LineBreakingAndReorderingCharacters) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c"},
      {"\u202a\u202b\u202c\u202d\u202e", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}"},
      {"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"\u200e\u200f\u061c", "\\u{200e}\\u{200f}\\u{61c}"},
      {"gnp.\u202etxt", "gnp.\\u{202e}txt"},
      // Their neighbours are text and stay.
      {"\u200d\u2027\u202f\u2065\u206a\u061b\u200b", "\u200d\u2027\u202f\u2065\u206a\u061b\u200b"},
      {"caf\u00e9 \u05d0\u05d1 \u0627", "caf\u00e9 \u05d0\u05d1 \u0627"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_control_characters(c.text), c.shown) << c.shown;
    // The newline put between the two copies must survive, while each copy is escaped as it was
    // alone.
    EXPECT_EQ(escape_control_characters_by_line(c.text + "\n" + c.text), c.shown + "\n" + c.shown);
    EXPECT_FALSE(first_raw_control(escape_control_characters(c.text)));
  }
  // Padded as printed: the escape is what takes the room.
  EXPECT_EQ(escaped_column({"\u202e", "abcdefghij"}),
            (std::vector<std::string>{"\\u{202e}  ", "abcdefghij"}));
  std::string out;
  // The helper supplies the final newline itself; the text passed in has none.
  append_escaped_line(out, "x\u2066y");
  EXPECT_EQ(out, "x\\u{2066}y\n");
  EXPECT_EQ(join_escaped({"\u2028", "\u200f"}, ", "), "\\u{2028}, \\u{200f}");
}

TEST(TerminalEscape, TheParserEchoesWhatItRefusesEscaped) {
  const Command tree = build_cli_command();
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // Two literals are split because a hex escape swallows the hex digits after it: "\x07ag" would
  // read the 'a' as part of the number. The row with c2 9b is one well-formed character and gives
  // one escape, while ff and fe form no UTF-8 and are shown byte by byte.
  const std::vector<Case> cases = {
      {{"reg\x1b[2Jistry"}, "unrecognized subcommand 'reg\\u{1b}[2Jistry'"},
      {{"registry", "li\u202est"}, "unrecognized subcommand 'li\\u{202e}st'"},
      {{"lint",
        "--fl\x07"
        "ag"},
       "unexpected argument '--fl\\u{7}ag' found"},
      {{"lint", "--json=\x1b]0;t\x07"}, "unexpected value '\\u{1b}]0;t\\u{7}' for '--json'"},
      {{"lint", "-\xc2\x9b"}, "unexpected argument '-\\u{9b}' found"},
      {{"lint", "stray\u2028word"}, "unexpected argument 'stray\\u{2028}word' found"},
      {{"help",
        "in\x7f"
        "dex"},
       "unrecognized subcommand 'in\\u{7f}dex'"},
      {{"x\xff\xfe"}, "unrecognized subcommand 'x\\u{ff}\\u{fe}'"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_args(tree, c.args);
    // Fatal, because the lines below read error(), which needs a refused parse.
    ASSERT_FALSE(parsed) << c.shown;
    EXPECT_FALSE(parsed.error().is_display()) << c.shown;
    EXPECT_NE(parsed.error().text.find(c.shown), std::string::npos) << parsed.error().text;
    // The search above proves only that the escaped echo is present; this covers the rest of the
    // message, where a raw copy could also stand.
    EXPECT_FALSE(first_raw_control(parsed.error().text)) << parsed.error().text;
  }
}

}  // namespace
}  // namespace brackwell
