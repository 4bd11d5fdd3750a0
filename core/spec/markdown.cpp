/*
 * Walks a markdown text once, line by line, and reports its headings and the sections they begin
 * as line ranges, byte ranges, titles or events. The one walk is scan_headings; the section scans
 * put a stack of open sections on top of it, where a heading closes those of its own level or
 * deeper and the end of the text closes the rest. Sections thus arrive in closing order, and the
 * functions that return a section list sort it by heading offset. Anchors are owned strings, while
 * outline titles are views that need the scanned text to stay alive.
 */
#include "core/spec/markdown.h"

#include <algorithm>

#include "core/spec/lines.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

struct Heading {
  std::string_view title;
  int level;
  uint32_t line;
  size_t begin;     // offset of the heading line
  size_t prev_end;  // end of the line before it, its break excluded
};

// Both members are 0 for an empty text, which has no line to report.
struct ScanEnd {
  uint32_t lines;
  size_t last_end;  // end of the last line, its break excluded
};

// Headings outside fenced blocks, in document order, with the offsets that
// delimit sections.
template <class OnHeading>
ScanEnd scan_headings(std::string_view text, OnHeading&& on_heading) {
  bool fenced = false;
  uint32_t number = 0;
  size_t start = 0;
  // Stays 0 until the first line has been read. For "a\r\n# B" the heading begins at 3 but
  // prev_end is 1, so a section closed there leaves out the break.
  size_t prev_end = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    // A final break puts this at the end of the text and stops the loop, so no empty extra line is
    // counted. The numbering therefore agrees with split_lines, on which callers that index its
    // result by these line numbers depend.
    size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    size_t end = newline == std::string_view::npos              ? text.size()
                 : newline > start && text[newline - 1] == '\r' ? newline - 1
                                                                : newline;
    ++number;
    std::string_view t = trim_white_space_start(text.substr(start, end - start));
    // Tested before headings, on fenced lines too, or a block could not end. A fence left open
    // hides the headings in the rest of the text.
    if (is_fence_line(t)) {
      fenced = !fenced;
    } else if (!fenced && !t.empty() && t.front() == '#') {
      if (auto heading = match_heading(t))
        on_heading(Heading{heading->title, heading->level, number, start, prev_end});
    }
    // Moved on after the callback, which needs the end of the line before the heading rather than
    // of the heading itself.
    prev_end = end;
    start = next;
  }
  return {number, prev_end};
}

// The sections by line and by offset, as parse_markdown_sections defines them.
template <class OnSection, class OnHeading>
void scan_sections(std::string_view text, OnSection&& on_section, OnHeading&& on_heading) {
  struct Open {
    int level;
    std::string anchor;
    uint32_t line;
    size_t begin;
  };
  std::vector<Open> open;
  ScanEnd end = scan_headings(text, [&](const Heading& heading) {
    on_heading(heading);
    // With levels 1, 2 and 3 open, a level 2 heading closes 3, then 2, and stays inside 1. The
    // stack holds strictly rising levels, so looking at its back is enough.
    while (!open.empty() && open.back().level >= heading.level) {
      Open& closed = open.back();
      on_section(std::move(closed.anchor), closed.line, std::max(heading.line - 1, closed.line),
                 closed.begin, heading.prev_end);
      open.pop_back();
    }
    // Two headings with the same title get the same anchor; nothing here makes it unique.
    open.push_back({heading.level, slugify_heading(heading.title), heading.line, heading.begin});
  });
  uint32_t last_line = std::max<uint32_t>(end.lines, 1);
  // What is still open reaches to the last line. These go out outermost first, unlike in the loop
  // above, so callers have to order by begin and not by arrival.
  for (Open& section : open)
    on_section(std::move(section.anchor), section.line, std::max(last_line, section.line),
               section.begin, end.last_end);
}

}  // namespace

void scan_markdown_sections(std::string_view text, MarkdownSectionEvents& events) {
  struct Open {
    int level;
    void* token;
    size_t begin;
  };
  // Levels only rise along the stack, so it never holds more than six.
  std::vector<Open> open;
  // One buffer serves all headings. The callee may move it away in opened(), since the next slug
  // overwrites whatever is left in it.
  std::string anchor;
  ScanEnd end = scan_headings(text, [&](const Heading& heading) {
    // Closing comes before opened(), so an event handler sees a sibling end before the next one
    // starts.
    while (!open.empty() && open.back().level >= heading.level) {
      events.closed(open.back().token, open.back().begin, heading.prev_end);
      open.pop_back();
    }
    slugify_heading_into(heading.title, anchor);
    open.push_back({heading.level, events.opened(heading.title, anchor), heading.begin});
  });
  // Innermost first here as well, so a nested section is closed before the one around it even at
  // the end of the text.
  while (!open.empty()) {
    events.closed(open.back().token, open.back().begin, end.last_end);
    open.pop_back();
  }
}

HeadingTally tally_headings(std::string_view text) {
  HeadingTally tally;
  scan_headings(text, [&](const Heading& heading) {
    ++tally.count;
    // Also an upper bound for the bytes of the anchors, as a slug is never longer than its title.
    tally.title_bytes += heading.title.size();
  });
  return tally;
}

// Asked of every line, so the first byte is looked at before anything else.
bool is_fence_line(std::string_view text) {
  // The length test guards the three reads. Longer runs and text after the marks still count, as
  // in "```cpp", but a mix such as "``~" does not.
  if (text.size() < 3 || (text[0] != '`' && text[0] != '~')) return false;
  return text[1] == text[0] && text[2] == text[0];
}

std::optional<HeadingLine> match_heading(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] == '#') ++n;
  // A run of marks that ends the text is no heading, nor are seven marks. "# " passes with an
  // empty title, because a blank follows the mark.
  if (n < 1 || n > 6 || n >= text.size()) return std::nullopt;
  if (text[n] != ' ' && text[n] != '\t') return std::nullopt;
  return HeadingLine{static_cast<int>(n), trim_white_space(text.substr(n))};
}

// The title must not be a view into the anchor, whose buffer is overwritten or replaced. "Set-up:
// v2!" becomes "set-up-v2", and a title without ASCII letters or digits gives an empty anchor. The
// title's size is room enough, since each '-' written stands for at least one byte dropped.
void slugify_heading_into(std::string_view title, std::string& anchor) {
  // Written in place: a '-' only between two kept characters, which is what
  // collapsing each run of separators and trimming both ends leaves.
  anchor.resize_and_overwrite(title.size(), [&](char* out, size_t) {
    size_t n = 0;
    bool separated = false;
    for (char c : title) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        if (separated && n > 0) out[n++] = '-';
        separated = false;
        out[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      } else {
        // Every byte of a non-ASCII character is a separator too.
        separated = true;
      }
    }
    return n;
  });
}

std::string slugify_heading(std::string_view title) {
  std::string anchor;
  slugify_heading_into(title, anchor);
  return anchor;
}

// Sections close in an order of their own; they are listed by heading.
std::vector<MarkdownSection> parse_markdown_sections(std::string_view text) {
  std::vector<std::pair<size_t, MarkdownSection>> found;
  scan_sections(
      text,
      [&](std::string anchor, uint32_t start, uint32_t end, size_t begin, size_t) {
        found.push_back({begin, {std::move(anchor), start, end}});
      },
      [](const Heading&) {});
  // Each heading has its own offset, so no two keys are equal and the order is fully determined.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<MarkdownSection> sections;
  sections.reserve(found.size());
  for (auto& [begin, section] : found) sections.push_back(std::move(section));
  return sections;
}

std::vector<std::string> collect_heading_titles(std::string_view text) {
  std::vector<std::string> titles;
  scan_headings(text, [&](const Heading& heading) { titles.emplace_back(heading.title); });
  return titles;
}

MarkdownOutline outline_markdown(std::string_view text) {
  MarkdownOutline outline;
  scan_sections(
      text,
      [&](std::string anchor, uint32_t, uint32_t, size_t begin, size_t end) {
        outline.sections.push_back({std::move(anchor), begin, end});
      },
      [&](const Heading& heading) { outline.titles.push_back(heading.title); });
  std::sort(
      outline.sections.begin(), outline.sections.end(),
      [](const MarkdownSectionSpan& a, const MarkdownSectionSpan& b) { return a.begin < b.begin; });
  return outline;
}

// The range ends where its last line does, so a last line that is empty
// still counts.
std::string section_text(std::string_view text, const MarkdownSectionSpan& section) {
  // The span must come from a scan of this same text, as its offsets are used unchecked against
  // the content.
  std::string_view range = text.substr(section.begin, section.end - section.begin);
  std::string body;
  body.reserve(range.size() + 1);
  // In "# A\n\n# B" the first section is the range "# A\n", whose second line is empty. This loop
  // yields "# A\n\n"; for_each_line would take that break as final and lose the empty line.
  for (size_t start = 0;;) {
    size_t newline = range.find('\n', start);
    if (newline == std::string_view::npos) {
      body.append(range.substr(start));
      break;
    }
    size_t end = newline > start && range[newline - 1] == '\r' ? newline - 1 : newline;
    body.append(range.substr(start, end - start));
    body.push_back('\n');
    start = newline + 1;
  }
  body.push_back('\n');
  return body;
}

// A section's text includes the sections nested in it, so their lines appear once more for each
// enclosing heading.
std::vector<std::pair<std::string, std::string>> markdown_section_texts(std::string_view text) {
  MarkdownOutline outline = outline_markdown(text);
  std::vector<std::pair<std::string, std::string>> texts;
  texts.reserve(outline.sections.size());
  for (MarkdownSectionSpan& section : outline.sections)
    texts.emplace_back(std::move(section.anchor), section_text(text, section));
  return texts;
}

bool is_known_defects_anchor(std::string_view anchor) {
  // The '-' in the suffix keeps "unknown-defects" out while "4-known-defects" is let in.
  return anchor == "known-defects" || anchor.ends_with("-known-defects");
}

bool is_defect_entry_anchor(std::string_view anchor) {
  // The heading over the list ends in "defects" itself, so it has to be ruled out before the
  // suffix test below.
  if (is_known_defects_anchor(anchor)) return false;
  if (anchor.ends_with("defect") || anchor.ends_with("defects")) return true;
  if (anchor.find("known-defects-") != std::string_view::npos) return true;
  return anchor.find("known-defect-") != std::string_view::npos;
}

}  // namespace brackwell
