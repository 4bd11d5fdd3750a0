#pragma once
// Sections and anchors of markdown texts, found by a line scan of ATX headings
// and fence lines (deliberately not a CommonMark parser: indented headings
// count, closing '#' runs stay in the title, any fence line flips the state).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brackwell {

// One section of any governed file; 1-based lines, both included.
struct MarkdownSection {
  std::string anchor;
  uint32_t start_line = 0;
  uint32_t end_line = 0;
  bool operator==(const MarkdownSection&) const = default;
};

// A section as the byte range of its lines in the scanned text.
struct MarkdownSectionSpan {
  std::string anchor;
  size_t begin = 0;  // the heading line's first byte
  size_t end = 0;    // the end of its last line, that line's break excluded
};

// One scan's worth: every heading title in order (views into the text) and
// the sections, ordered by heading.
struct MarkdownOutline {
  std::vector<std::string_view> titles;
  std::vector<MarkdownSectionSpan> sections;
};

struct HeadingLine {
  int level = 0;
  std::string_view title;  // trimmed at both ends; may be empty
};

// `text` is a line with its leading white space trimmed.
bool is_fence_line(std::string_view text);
std::optional<HeadingLine> match_heading(std::string_view text);

// For a scan that handles each section as its heading is met and again as
// the section ends. Sections end in an order of their own (a nested one
// before the one around it), so what opened() returns is handed back to
// closed() to tell them apart.
class MarkdownSectionEvents {
 public:
  virtual ~MarkdownSectionEvents() = default;
  // Each heading in document order, with the slug of its title, which the
  // callee may take.
  virtual void* opened(std::string_view title, std::string& anchor) = 0;
  // The section's byte range, as in MarkdownSectionSpan.
  virtual void closed(void* opened, size_t begin, size_t end) = 0;
};
void scan_markdown_sections(std::string_view text, MarkdownSectionEvents& events);

// How many headings a text holds and the bytes of their titles, for room
// made before a scan that keeps them.
struct HeadingTally {
  size_t count = 0;
  size_t title_bytes = 0;
};
HeadingTally tally_headings(std::string_view text);

std::string slugify_heading(std::string_view title);
// The same into `anchor`, whose room is reused.
void slugify_heading_into(std::string_view title, std::string& anchor);
std::vector<MarkdownSection> parse_markdown_sections(std::string_view text);
std::vector<std::string> collect_heading_titles(std::string_view text);
MarkdownOutline outline_markdown(std::string_view text);
// A section's lines joined by "\n", with one "\n" at the end.
std::string section_text(std::string_view text, const MarkdownSectionSpan& section);
// Each section's text, in heading order.
std::vector<std::pair<std::string, std::string>> markdown_section_texts(std::string_view text);

bool is_known_defects_anchor(std::string_view anchor);
bool is_defect_entry_anchor(std::string_view anchor);

}  // namespace brackwell
