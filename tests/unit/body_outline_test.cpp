// What a compilation keeps of a body, found in one scan, against the
// functions that define each part: the heading titles (and the anchor
// counts they give), and the digest of each anchor's first section taken
// over its text.

#include <gtest/gtest.h>

#include <string>

#include "core/compile/body_outline.h"
#include "core/compile/compiler.h"
#include "core/compile/heading_counts.h"
#include "core/spec/markdown.h"

namespace brackwell {
namespace {

TEST(BodyOutline, AgreesWithTheDefinitionOfEachPart) {
  const std::string texts[] = {
      "",
      "no headings\n",
      "# T\n\n## Purpose\ntext\n\n## Rule\none\n### Deep\n\n## Rule\ntwo\n",
      "## A\n\n## B",
      "# T\r\n## A\r\nx\r\n",
      "## A\r\r\nx\n## B\rC\n\n",
      "# T\n```\n## not\n```\n##  Spaced  \n\n",
      "## \n## Same\n## Same\n",
      // A nested section of the same anchor ends before the first one does.
      "# Same\ntop\n## Same\ninner\n# Other\n",
  };
  const std::string path = "specs/001-a/spec.md";
  for (const std::string& text : texts) {
    BodyOutline outline = outline_spec_body(path, text);
    EXPECT_EQ(outline.headings, collect_heading_titles(text)) << text;
    const HeadingCounts counts = count_heading_anchors(text);
    EXPECT_EQ(count_title_anchors(outline.headings), counts) << text;
    // Counting only named anchors gives each the same number, and none to
    // an anchor no heading carries.
    NamedAnchorCounts from_titles{{"absent", 0}};
    for (const auto& [anchor, count] : counts) from_titles.try_emplace(anchor, 0);
    NamedAnchorCounts from_body = from_titles;
    count_named_title_anchors(outline.headings, from_titles);
    count_named_anchors(text, from_body);
    for (const auto& [anchor, count] : from_titles) {
      auto counted = counts.find(anchor);
      EXPECT_EQ(count, counted == counts.end() ? 0 : counted->second) << text << anchor;
    }
    EXPECT_EQ(from_body, from_titles) << text;
    std::map<std::string, std::string> digests;
    for (auto& [anchor, section] : markdown_section_texts(text))
      if (!anchor.empty() && !digests.contains(anchor))
        digests[anchor] = digest_one_file(path + "#" + anchor, section);
    EXPECT_EQ(outline.section_digests, digests) << text;
  }
}

}  // namespace
}  // namespace brackwell
