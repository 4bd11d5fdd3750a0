/*
 * Checks how a section's text is brought to a canonical form, so that a section moved to another
 * place or document can be recognised. relevel_section drops heading numbers and evens out layout;
 * relocation_digest hashes the canonical body without its first heading; relocated_section_digest
 * finds the section by anchor first. matches_without_relocated_sections then decides whether a
 * later text is the earlier one with the named sections taken out.
 */
#include <gtest/gtest.h>

#include "core/spec/markdown.h"
#include "core/spec/relocation.h"
#include "core/support/hash.h"

namespace brackwell {
namespace {

TEST(RelevelSection, HeadingLines) {
  struct Case {
    std::string line;
    std::string kept;
    std::string level_one;
  };
  // With true a heading keeps its level, with false it becomes level one. A number is dropped only
  // when whitespace and more text follow it, so "## 1.2" and "## 4.Limits" stay whole. A section
  // sign goes along with a number it touches, but not when a space parts them. Seven hashes, or no
  // space after the hash, make no heading.
  const Case cases[] = {
      {"## 3. Scope", "## Scope", "# Scope"},
      {"### \u00a7"
       "4.2 Limits",
       "### Limits", "# Limits"},
      {"## 2024 Roadmap", "## Roadmap", "# Roadmap"},
      {"## .5 Notes", "## Notes", "# Notes"},
      {"## \u00a7 4 Limits", "## \u00a7 4 Limits", "# \u00a7 4 Limits"},
      {"## 1.2", "## 1.2", "# 1.2"},
      {"## 4.Limits", "## 4.Limits", "# 4.Limits"},
      {"## . Notes", "## . Notes", "# . Notes"},
      {"## Scope ##", "## Scope ##", "# Scope ##"},
      {"    #### 2.1 Details", "#### Details", "# Details"},
      {"##\t3\t\tTabs  ", "## Tabs", "# Tabs"},
      {"#tag", "#tag", "#tag"},
      {"##", "##", "##"},
      {"####### Title", "####### Title", "####### Title"},
      // The trailing space goes first, so this is no heading.
      {"# ", "#", "#"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relevel_section(c.line, true), c.kept) << c.line;
    EXPECT_EQ(relevel_section(c.line, false), c.level_one) << c.line;
  }
}

TEST(RelevelSection, BlankLinesFencesAndIndentation) {
  struct Case {
    std::string text;
    std::string canonical;
  };
  // Runs of blank lines shrink to one and vanish at both ends, and U+3000 counts as blank. Inside
  // a fence, headings stay untouched but trailing spaces and blank runs are still reduced. Plain
  // text keeps its indentation while a heading loses it. A lone carriage return is ordinary
  // content.
  const Case cases[] = {
      {"", ""},
      {" \n\t\n\u3000\n", ""},
      {"\n\na  \n\n\n\nb\t\n\n", "a\n\nb"},
      {"a\r\n\r\n\r\nb\r\n", "a\n\nb"},
      {"```\n## 3. Not a heading  \n\n\n```\n## 3. Heading",
       "```\n## 3. Not a heading\n\n```\n## Heading"},
      {"  ~~~\n  # x\n  ~~~", "  ~~~\n  # x\n  ~~~"},
      {"   indented text   \n   ## 1. Indented heading", "   indented text\n## Indented heading"},
      {"lone\rcarriage", "lone\rcarriage"},
  };
  for (const Case& c : cases) EXPECT_EQ(relevel_section(c.text, true), c.canonical) << c.text;
}

TEST(RelocationDigest, IgnoresLayoutButNotWords) {
  // The explicit length keeps the zero byte, which a plain literal would lose. A section with
  // nothing but its heading hashes the same as empty text.
  const std::string digest_of_nothing = sha256_hex(std::string_view("\0", 1));
  EXPECT_EQ(relocation_digest("## 3. Scope\n"), digest_of_nothing);
  EXPECT_EQ(relocation_digest(""), digest_of_nothing);

  // The moved copy is one level deeper, unnumbered, in CRLF and with extra blank lines, yet gives
  // the same digest. Changing the subheading's words or indenting the text does not.
  const std::string base = "## 3. Scope\nText one.\n\n### 3.1 Details\nMore.\n";
  const std::string moved =
      "### Scope\r\n\r\nText one.   \r\n\r\n\r\n#### Details\r\nMore.\r\n\r\n";
  EXPECT_EQ(relocation_digest(moved), relocation_digest(base));
  EXPECT_NE(relocation_digest("## 3. Scope\nText one.\n\n### 3.1 Particulars\nMore.\n"),
            relocation_digest(base));
  EXPECT_NE(relocation_digest("## 3. Scope\n  Text one.\n\n### 3.1 Details\nMore.\n"),
            relocation_digest(base));
  // The digest is over an empty path, a zero byte and the canonical body.
  EXPECT_EQ(relocation_digest(base),
            sha256_hex(std::string("\0", 1) + "Text one.\n\n# Details\nMore."));
}

TEST(RelocationDigest, OfTheFirstSectionWithTheAnchor) {
  const std::string text = "# Doc\n## Scope\nfirst\n## Scope\nsecond\n";
  EXPECT_EQ(relocated_section_digest(text, "scope"), relocation_digest("## Scope\nfirst\n"));
  EXPECT_EQ(relocated_section_digest(text, "doc"),
            relocation_digest(markdown_section_texts(text)[0].second));
  EXPECT_EQ(relocated_section_digest(text, "missing"), std::nullopt);
  EXPECT_EQ(relocated_section_digest("", ""), std::nullopt);
}

TEST(MatchesWithoutRelocatedSections, Cases) {
  // Anchors here keep the number: "## 1. Moved" is 1-moved and "### 1.1 Inner" is 1-1-inner.
  const std::string earlier =
      "# Spec\n\nIntro.\n\n## 1. Moved\n\nGone.\n\n### 1.1 Inner\n\nAlso gone.\n\n## 2. "
      "Kept\n\nStays.\n";
  const std::string later = "# Spec\n\n\nIntro.   \n\n\n## 2. Kept\n \nStays.\n\n";
  struct Case {
    std::string name;
    std::string earlier;
    std::string later;
    std::set<std::string> anchors;
    bool matches;
  };
  // An empty anchor set fails even for identical texts, and one unknown anchor fails the whole
  // match. Heading levels count in the remaining text, while numbers, blank lines and trailing
  // spaces do not.
  const Case cases[] = {
      {"the moved section and its subsections removed", earlier, later, {"1-moved"}, true},
      {"no anchors is never a relocation", earlier, earlier, {}, false},
      {"an anchor that names no section", earlier, later, {"1-moved", "9-none"}, false},
      {"the rest changed",
       earlier,
       "# Spec\n\nIntro, edited.\n\n## 2. Kept\n\nStays.\n",
       {"1-moved"},
       false},
      {"a heading level changed",
       earlier,
       "# Spec\n\nIntro.\n\n### 2. Kept\n\nStays.\n",
       {"1-moved"},
       false},
      {"section numbers do not count",
       earlier,
       "# Spec\n\nIntro.\n\n## 7. Kept\n\nStays.\n",
       {"1-moved"},
       true},
      {"only the first of two equal anchors goes",
       "## A\none\n## A\ntwo\n",
       "## A\ntwo",
       {"a"},
       true},
      {"the second copy stays", "## A\none\n## A\ntwo\n", "", {"a"}, false},
      {"an inner anchor alone",
       earlier,
       "# Spec\n\nIntro.\n\n## 1. Moved\n\nGone.\n\n## 2. Kept\n\nStays.\n",
       {"1-1-inner"},
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_without_relocated_sections(c.earlier, c.later, c.anchors), c.matches)
        << c.name;
}

}  // namespace
}  // namespace brackwell
