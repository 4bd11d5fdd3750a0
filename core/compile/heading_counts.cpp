/*
 * Counts sections by anchor, from a markdown body or from its heading titles alone, which are
 * slugified here. The named variants add to the keys the caller put in the map and never insert
 * one, so a count of zero stays visible.
 */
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

void count_named_anchors(std::string_view body, NamedAnchorCounts& named) {
  if (named.empty()) return;
  for (const MarkdownSection& section : parse_markdown_sections(body))
    if (auto found = named.find(section.anchor); found != named.end()) ++found->second;
}

void count_named_title_anchors(const HeadingList& titles, NamedAnchorCounts& named) {
  if (named.empty()) return;
  // One buffer serves all titles, to spare a new string for each.
  std::string anchor;
  for (std::string_view title : titles) {
    slugify_heading_into(title, anchor);
    if (auto found = named.find(anchor); found != named.end()) ++found->second;
  }
}

}  // namespace brackwell
