#include "core/compile/heading_counts.h"

#include "core/spec/markdown.h"

namespace brackwell {

HeadingCounts count_heading_anchors(std::string_view body) {
  HeadingCounts counts;
  for (MarkdownSection& section : parse_markdown_sections(body))
    ++counts[std::move(section.anchor)];
  return counts;
}

HeadingCounts count_title_anchors(const std::vector<std::string>& titles) {
  HeadingCounts counts;
  for (const std::string& title : titles) ++counts[slugify_heading(title)];
  return counts;
}

}  // namespace brackwell
