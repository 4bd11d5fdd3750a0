/*
 * Checks what is read out of Markdown text: the link destinations with their lines, the anchors
 * that headings give, and how a destination splits into path and anchor. Text in code and in a
 * spec's frontmatter has to be passed over without upsetting the line numbers.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compact/markdown_links.h"

namespace brackwell {
namespace {

std::vector<std::string> destinations_of(const MarkdownSurvey& survey) {
  std::vector<std::string> out;
  for (const MarkdownLink& link : survey.links)
    out.push_back(link.destination + "@" + std::to_string(link.line));
  return out;
}

TEST(CompactMarkdownLinks, LinksOutsideCode) {
  struct Case {
    std::string text;
    bool spec_file;
    std::vector<std::string> links;
  };
  // Frontmatter is skipped only in a spec file, also behind a byte order mark or with blanks after
  // the dashes. If it is never closed, the file has no body and so no links.
  const std::vector<Case> cases = {
      {"See [a](x.md) and ![i](img/a.png \"t\").\n", false, {"x.md@1", "img/a.png@1"}},
      {"[a](<has space.md#h>)\n", false, {"has space.md#h@1"}},
      {"[a](f(1).md) [b](g.md)\n", false, {"f(1).md@1", "g.md@1"}},
      {"  [ref]: ../a/spec.md#anchor \"title\"\n", false, {"../a/spec.md#anchor@1"}},
      {"    [code]: indented.md\n", false, {}},
      {"`[a](x.md)` and ``[b](y.md)`` but [c](z.md)\n", false, {"z.md@1"}},
      {"```\n[a](x.md)\n```\n[b](y.md)\n", false, {"y.md@4"}},
      {"[a]()\n[b] (x.md)\n", false, {}},
      // A spec's links are its body's; lines count from the top of the file.
      {"---\nid: x\nnote: \"[a](in-yaml.md)\"\n---\n[b](body.md)\n", true, {"body.md@5"}},
      {"\xEF\xBB\xBF--- \nid: x\n---\t\n[b](body.md)\n", true, {"body.md@4"}},
      {"---\nid: x\n[b](never-closed.md)\n", true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(destinations_of(survey_markdown(c.text, c.spec_file)), c.links) << c.text;
}

TEST(CompactMarkdownLinks, AnchorsAreTheHeadingsSlugs) {
  // The slug drops the colon, lowers the letters and turns blanks into hyphens: `001: A` gives
  // 001-a.
  const MarkdownSurvey survey = survey_markdown(
      "---\nid: x\n# 001: not a heading, a comment\n---\n# 001: A\n\n## Relation to spec 003\n"
      "```\n# fenced\n```\n",
      true);
  EXPECT_EQ(survey.anchors, (std::vector<std::string>{"001-a", "relation-to-spec-003"}));
}

TEST(CompactMarkdownLinks, LocalTargets) {
  struct Case {
    std::string destination;
    bool local;
    std::string path;
    std::string anchor;
    bool has_anchor;
  };
  // A scheme starts with a letter, so c:/x.md is not local while 1:x.md is a plain path. A query
  // is dropped, and a bare # still counts as an anchor, an empty one.
  const std::vector<Case> cases = {
      {"https://example.com/a.md", false, "", "", false},
      {"mailto:a@b", false, "", "", false},
      {"//host/a.md", false, "", "", false},
      {"../a/spec.md#h", true, "../a/spec.md", "h", true},
      {"#h", true, "", "h", true},
      {"a.md?raw=1#", true, "a.md", "", true},
      {"c:/x.md", false, "", "", false},
      {"1:x.md", true, "1:x.md", "", false},
  };
  for (const Case& c : cases) {
    LinkTarget target;
    ASSERT_EQ(local_link_target(c.destination, target), c.local) << c.destination;
    if (!c.local) continue;
    EXPECT_EQ(target.path, c.path) << c.destination;
    EXPECT_EQ(target.anchor, c.anchor) << c.destination;
    EXPECT_EQ(target.has_anchor, c.has_anchor) << c.destination;
  }
}

}  // namespace
}  // namespace brackwell
