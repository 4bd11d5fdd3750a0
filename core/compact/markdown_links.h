#pragma once
// The links of one markdown text and the anchors of its headings, as the
// compaction's proof reads them: inline links and images
// ("[x](dest "title")") and reference definitions ("[x]: dest"), outside
// fenced blocks and code spans, each on one line; anchors as brackwell
// computes them (slugify_heading of every heading title, in order).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

struct MarkdownLink {
  std::string label;        // the bracketed text
  std::string destination;  // without its angle brackets and title
  size_t line = 0;          // 1-based, in the whole text
};

struct MarkdownSurvey {
  std::vector<MarkdownLink> links;
  std::vector<std::string> anchors;
  // False when only the links were surveyed: the anchors are the file's to
  // read when a link needs them.
  bool anchors_known = true;
};

// The links of a markdown text fed a block of whole lines at a time, for a
// file that is never held whole (no frontmatter is looked for).
class MarkdownLinkScanner {
 public:
  // `lines_before`: the lines of the file before the first one scanned.
  explicit MarkdownLinkScanner(size_t lines_before = 0) : number_(lines_before) {}
  void scan(std::string_view lines);
  std::vector<MarkdownLink> take() && { return std::move(links_); }

 private:
  void line(std::string_view line);

  std::vector<MarkdownLink> links_;
  size_t number_ = 0;
  bool fenced_ = false;
};

// `spec_file`: the text is a spec.md, whose markdown is what follows its
// frontmatter (markdown_after_frontmatter); nothing when that never closes.
MarkdownSurvey survey_markdown(std::string_view text, bool spec_file);

// A destination that names a place in this repository: no scheme, no
// "//" host. The path part (before '#' and '?') and the anchor (after '#',
// empty when there is none).
struct LinkTarget {
  std::string_view path;
  std::string_view anchor;
  bool has_anchor = false;
};
bool local_link_target(std::string_view destination, LinkTarget& out);

}  // namespace brackwell
