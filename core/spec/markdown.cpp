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
};

// Headings outside fenced blocks, in document order; returns the line count.
template <class OnHeading>
size_t scan_headings(std::string_view text, OnHeading&& on_heading) {
  bool fenced = false;
  uint32_t number = 0;
  for_each_line(text, [&](std::string_view line) {
    ++number;
    std::string_view t = trim_white_space_start(line);
    if (is_fence_line(t)) {
      fenced = !fenced;
    } else if (!fenced) {
      if (auto heading = match_heading(t))
        on_heading(Heading{heading->title, heading->level, number});
    }
  });
  return number;
}

}  // namespace

bool is_fence_line(std::string_view text) {
  return text.starts_with("```") || text.starts_with("~~~");
}

std::optional<HeadingLine> match_heading(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] == '#') ++n;
  if (n < 1 || n > 6 || n >= text.size()) return std::nullopt;
  if (text[n] != ' ' && text[n] != '\t') return std::nullopt;
  return HeadingLine{static_cast<int>(n), trim_white_space(text.substr(n))};
}

std::string slugify_heading(std::string_view title) {
  std::string anchor;
  anchor.reserve(title.size());
  for (char c : title) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      anchor.push_back(c);
    } else if (c >= 'A' && c <= 'Z') {
      anchor.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (anchor.empty() || anchor.back() != '-') {
      // Every byte of a non-ASCII character is a separator too; a run gives one '-'.
      anchor.push_back('-');
    }
  }
  size_t first = anchor.find_first_not_of('-');
  if (first == std::string::npos) return {};
  size_t last = anchor.find_last_not_of('-');
  return anchor.substr(first, last - first + 1);
}

std::vector<MarkdownSection> parse_markdown_sections(std::string_view text) {
  std::vector<MarkdownSection> sections;
  std::vector<std::pair<int, size_t>> open;  // (level, index into sections)
  size_t line_count = scan_headings(text, [&](const Heading& heading) {
    while (!open.empty() && open.back().first >= heading.level) {
      MarkdownSection& closed = sections[open.back().second];
      closed.end_line = std::max(heading.line - 1, closed.start_line);
      open.pop_back();
    }
    open.emplace_back(heading.level, sections.size());
    sections.push_back({slugify_heading(heading.title), heading.line, 0});
  });
  uint32_t last_line = std::max<uint32_t>(static_cast<uint32_t>(line_count), 1);
  for (const auto& [level, index] : open)
    sections[index].end_line = std::max(last_line, sections[index].start_line);
  return sections;
}

std::vector<std::string> collect_heading_titles(std::string_view text) {
  std::vector<std::string> titles;
  scan_headings(text, [&](const Heading& heading) { titles.emplace_back(heading.title); });
  return titles;
}

std::vector<std::pair<std::string, std::string>> markdown_section_texts(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  std::vector<std::pair<std::string, std::string>> texts;
  for (MarkdownSection& section : parse_markdown_sections(text)) {
    std::string body;
    size_t last = std::min<size_t>(section.end_line, lines.size());
    for (size_t n = section.start_line; n <= last; ++n) {
      if (n > section.start_line) body.push_back('\n');
      body.append(lines[n - 1]);
    }
    body.push_back('\n');
    texts.emplace_back(std::move(section.anchor), std::move(body));
  }
  return texts;
}

bool is_known_defects_anchor(std::string_view anchor) {
  return anchor == "known-defects" || anchor.ends_with("-known-defects");
}

bool is_defect_entry_anchor(std::string_view anchor) {
  if (is_known_defects_anchor(anchor)) return false;
  if (anchor.ends_with("defect") || anchor.ends_with("defects")) return true;
  if (anchor.find("known-defects-") != std::string_view::npos) return true;
  return anchor.find("known-defect-") != std::string_view::npos;
}

}  // namespace brackwell
