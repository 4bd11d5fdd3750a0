#include "core/compile/heading_counts.h"

#include "core/spec/markdown.h"

namespace brackwell {

HeadingCounts count_heading_anchors(std::string_view body) {
  HeadingCounts counts;
  for (MarkdownSection& section : parse_markdown_sections(body))
    ++counts[std::move(section.anchor)];
  return counts;
}

HeadingCounts count_title_anchors(const HeadingList& titles) {
  HeadingCounts counts;
  for (std::string_view title : titles) ++counts[slugify_heading(title)];
  return counts;
}

}  // namespace brackwell
