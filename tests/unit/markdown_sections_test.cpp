/*
 * Pins how Markdown is cut into sections. Headings outside code fences are found, their titles
 * become anchors, and a section runs from its heading to the line before the next heading of the
 * same or a higher rank. Sections therefore nest, and a subsection's text is also part of its
 * parent's. Line numbers start at 1 and ranges include both ends.
 */
#include <gtest/gtest.h>

#include "core/spec/markdown.h"
#include "tests/support/print_sections.h"

namespace brackwell {
namespace {

using Sections = std::vector<MarkdownSection>;

TEST(Slugify, Table) {
  // A run of anything but ASCII letters and digits becomes one hyphen, and hyphens at the ends are
  // dropped. In the accented title the first letter vanishes and the third splits the word, giving
  // n-code.
  const std::pair<std::string, std::string> cases[] = {
      {"Known Defects", "known-defects"},
      {"\u00a7"
       "3.2 Route table",
       "3-2-route-table"},
      {"Q&A / FAQ", "q-a-faq"},
      {"snake_case_name", "snake-case-name"},
      {"--Already-Slugged--", "already-slugged"},
      {"\u00dcn\u00efcode", "n-code"},
      {"\u65e5\u672c\u8a9e", ""},
      {"", ""},
      {"Scope ##", "scope"},
      {"A\u00a0\u00a0B", "a-b"},
  };
  for (const auto& [title, anchor] : cases) EXPECT_EQ(slugify_heading(title), anchor) << title;
}

TEST(MarkdownSections, HeadingRecognition) {
  struct Case {
    std::string text;
    std::vector<std::string> titles;
  };
  // A fence line toggles whatever its marker or info string, so tildes close a block opened with
  // backticks. Indentation stops neither headings nor fences. Closing hashes stay in the title,
  // though slugify_heading drops them from the anchor.
  const Case cases[] = {
      {"", {}},
      {"####### Seven\n#Tag\n##Title\n###\n", {}},
      {"#\tTabbed\n", {"Tabbed"}},
      {"    ## Indented\n", {"Indented"}},
      {"\u3000# Wide space\n", {"Wide space"}},
      {"# \n", {""}},
      {"## Scope ##\n", {"Scope ##"}},
      {"```\n# Hidden\n~~~\n# Shown\n", {"Shown"}},
      {"```rust\n# Hidden\n```text\n# Shown\n", {"Shown"}},
      {"``\n# Shown\n", {"Shown"}},
      {"  ```\n# Hidden\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_heading_titles(c.text), c.titles) << c.text;
}

TEST(MarkdownSections, RangesNestAndEndAtTheNextHeadingOfTheSameRank) {
  // A on 1, B on 3, C on 5, D on 7, nine lines.
  const std::string text = "# A\n\n## B\n\n### C\n\n## D\n\nend\n";
  EXPECT_EQ(parse_markdown_sections(text),
            (Sections{{"a", 1, 9}, {"b", 3, 6}, {"c", 5, 6}, {"d", 7, 9}}));

  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(parse_markdown_sections(crlf), parse_markdown_sections(text));
  EXPECT_EQ(collect_heading_titles(crlf), collect_heading_titles(text));
}

TEST(MarkdownSections, EdgeRanges) {
  struct Case {
    std::string text;
    Sections sections;
  };
  // Repeated titles keep the same anchor without a suffix, and an unclosed fence hides headings up
  // to the end of the text.
  const Case cases[] = {
      {"", {}},
      {"no headings\n", {}},
      {"text\n## Last", {{"last", 2, 2}}},
      {"## A\n## B\nbody\n", {{"a", 1, 1}, {"b", 2, 3}}},
      {"## Notes\nx\n## Notes\ny\n", {{"notes", 1, 2}, {"notes", 3, 4}}},
      {"### Deep\n# Top\n", {{"deep", 1, 1}, {"top", 2, 2}}},
      {"# A\n```\n# not\n", {{"a", 1, 3}}},
      {"# \n", {{"", 1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_markdown_sections(c.text), c.sections) << c.text;
}

TEST(MarkdownSections, SectionTexts) {
  using Texts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(markdown_section_texts(""), Texts{});
  // CRLF becomes LF, and a missing final newline is added.
  EXPECT_EQ(markdown_section_texts("## A\r\ntext"), (Texts{{"a", "## A\ntext\n"}}));
  EXPECT_EQ(markdown_section_texts("# A\nx\n## B\ny\n\n"),
            (Texts{{"a", "# A\nx\n## B\ny\n\n"}, {"b", "## B\ny\n\n"}}));
  // A section's last line may be empty; a CR stays unless it ends a line.
  EXPECT_EQ(markdown_section_texts("## A\n\n## B\n"), (Texts{{"a", "## A\n\n"}, {"b", "## B\n"}}));
  EXPECT_EQ(markdown_section_texts("## A\r\r\nx"), (Texts{{"a", "## A\r\nx\n"}}));
  EXPECT_EQ(markdown_section_texts("## A\rB\n"), (Texts{{"a-b", "## A\rB\n"}}));
  EXPECT_EQ(markdown_section_texts("# A\n```\n## not\n```\n## B"),
            (Texts{{"a", "# A\n```\n## not\n```\n## B\n"}, {"b", "## B\n"}}));
}

TEST(MarkdownSections, KnownDefectsAnchors) {
  // A leading number is allowed, and the anchor of the whole section must not count as an entry in
  // it.
  for (std::string_view anchor : {"known-defects", "12-known-defects"}) {
    EXPECT_TRUE(is_known_defects_anchor(anchor)) << anchor;
    EXPECT_FALSE(is_defect_entry_anchor(anchor)) << anchor;
  }
  for (std::string_view anchor : {"known-defects-a", "known-defect", "xknown-defects"})
    EXPECT_FALSE(is_known_defects_anchor(anchor)) << anchor;
  for (std::string_view anchor :
       {"login-defect", "open-defects", "known-defects-login-timeout", "x-known-defect-y"})
    EXPECT_TRUE(is_defect_entry_anchor(anchor)) << anchor;
  // The word has to follow something: login-defect is an entry, defect-login is not.
  for (std::string_view anchor : {"defect-login", "notes", ""})
    EXPECT_FALSE(is_defect_entry_anchor(anchor)) << anchor;
}

}  // namespace
}  // namespace brackwell
