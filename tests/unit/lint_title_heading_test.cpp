/*
 * Pins two helpers with tables of inputs: one tells whether an id starts with exactly three digits
 * that end it or precede a hyphen, the other returns the ordinal of a document's first numbered
 * title heading, skipping the frontmatter.
 */
#include <gtest/gtest.h>

#include "core/lint/title_heading.h"

namespace brackwell {
namespace {

TEST(LintTitleHeading, ThreeDigitOrdinal) {
  const std::pair<std::string, bool> cases[] = {
      {"049-a", true}, {"049", true},    {"0049-x", false},
      {"49-x", false}, {"04a-x", false}, {"", false},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(has_three_digit_ordinal(id), expected) << id;
}

TEST(LintTitleHeading, FirstTitleHeadingOfTheBody) {
  const std::string fm = "---\nid: 049-a\n---\n";
  struct Case {
    std::string text;
    std::optional<std::string> ordinal;
  };
  // Position beats level: in the third row the level-two 049 wins over the later level-one 050. A
  // code fence does not hide a title, so 052 is found, and a block that is never closed yields
  // nothing although a matching line follows.
  const Case cases[] = {
      {fm + "# 050: Compile\n", "050"},
      {fm + "# Compile\n\n## 051: x\n", "051"},
      {fm + "## 049: a\n# 050: b\n", "049"},
      {fm + "###### 050:\n", "050"},
      {fm + "####### 050: seven\n", std::nullopt},
      {fm + "# 050 no colon\n# 05: two digits\n#050: no space\n #050: indented\n", std::nullopt},
      {fm + "```\n# 052: fenced\n```\n", "052"},
      {"---\r\nid: x\r\n---  \r\n# 053: crlf\r\n", "053"},
      {"---\nid: 049-a\n# 050: never closed\n", std::nullopt},
      {"# 054: no frontmatter\n", "054"},
      {"--- \n---\n# 055: x", "055"},
      {fm, std::nullopt},
      // The compiler's cut: a byte order mark, or delimiters with trailing
      // blanks, still open and close the block, so its comment is no title.
      {"\xEF\xBB\xBF---\n# 007: comment\nid: x\n---\n# 050: t\n", "050"},
      {"--- \n# 007: comment\nid: x\n---\t\n# 050: t\n", "050"},
  };
  for (const Case& c : cases) EXPECT_EQ(find_title_heading_ordinal(c.text), c.ordinal) << c.text;
}

}  // namespace
}  // namespace brackwell
