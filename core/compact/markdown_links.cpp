/*
 * Collects the link destinations and heading anchors of Markdown text, and splits a local
 * destination into path and anchor. survey_markdown passes the text after any frontmatter to a
 * MarkdownLinkScanner, which cuts it into lines and hands those outside fences to survey_line. The
 * scanner keeps its line number and fence state between calls, so a text may be scanned in pieces,
 * in order, if each piece ends at a line end.
 */
#include "core/compact/markdown_links.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "core/spec/frontmatter_split.h"
#include "core/spec/markdown.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The byte ranges of the line's code spans: a run of backticks up to the
// next run of the same length.
std::vector<std::pair<size_t, size_t>> collect_code_spans(std::string_view line) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '`') {
      ++i;
      continue;
    }
    size_t run = 0;
    while (i + run < line.size() && line[i + run] == '`') ++run;
    size_t j = i + run;
    bool closed = false;
    while (j < line.size()) {
      if (line[j] != '`') {
        ++j;
        continue;
      }
      size_t other = 0;
      while (j + other < line.size() && line[j + other] == '`') ++other;
      // In "`` a ` b ``" the single backtick differs in length from the opening run and is stepped
      // over as content, so the span covers bytes 0 to 11, the end excluded.
      if (other == run) {
        spans.push_back({i, j + other});
        i = j + other;
        closed = true;
        break;
      }
      j += other;
    }
    // A run with no partner is plain text; only the run itself is skipped, so a later run can
    // still open a span.
    if (!closed) i += run;
  }
  return spans;
}

bool in_code_span(const std::vector<std::pair<size_t, size_t>>& spans, size_t at) {
  for (const auto& [begin, end] : spans)
    if (at >= begin && at < end) return true;
  return false;
}

// The destination that starts at `at` ("<...>", or up to a blank or an
// unbalanced ')'), without what follows it.
std::string_view read_destination(std::string_view line, size_t at, bool inline_link) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at < line.size() && line[at] == '<') {
    const size_t close = line.find('>', at + 1);
    // An empty result means no destination, and survey_line then records no link.
    if (close == std::string_view::npos) return {};
    return line.substr(at + 1, close - at - 1);
  }
  size_t end = at;
  int depth = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
    if (inline_link && line[end] == '(') ++depth;
    // For `a(b).md)` the first `)` closes the inner parenthesis and the second, met at depth 0,
    // ends the destination, which gives `a(b).md`. In a reference definition parentheses are
    // ordinary characters.
    if (inline_link && line[end] == ')' && depth-- == 0) break;
    ++end;
  }
  return line.substr(at, end - at);
}

void survey_line(std::string_view line, size_t number, std::vector<MarkdownLink>& links) {
  const auto spans = collect_code_spans(line);
  // A reference definition: up to three spaces, "[label]:", a destination.
  std::string_view lead = line;
  size_t indent = 0;
  while (indent < lead.size() && indent < 4 && lead[indent] == ' ') ++indent;
  // With four spaces `indent` reaches 4 and the line is not taken as a definition, but it is still
  // searched for inline links.
  if (indent < 4 && indent < lead.size() && lead[indent] == '[') {
    const size_t close = lead.find("]:", indent + 1);
    // A `]` inside the label means the first bracket closed earlier: `[a](x.md) [b]: note` is not
    // a definition and goes on to the inline search.
    if (close != std::string_view::npos &&
        lead.substr(indent + 1, close - indent - 1).find(']') == std::string_view::npos) {
      std::string_view destination = read_destination(lead, close + 2, false);
      if (!destination.empty())
        links.push_back({std::string(lead.substr(indent + 1, close - indent - 1)),
                         std::string(destination), number});
      return;
    }
  }
  for (size_t at = line.find("]("); at != std::string_view::npos; at = line.find("](", at + 2)) {
    if (in_code_span(spans, at)) continue;
    // The nearest `[` to the left is taken, so `[![alt](pic.png)](page.md)` yields both
    // destinations, `pic.png` and `page.md`.
    const size_t open = line.rfind('[', at);
    if (open == std::string_view::npos || in_code_span(spans, open)) continue;
    std::string_view destination = read_destination(line, at + 2, true);
    if (destination.empty()) continue;
    links.push_back(
        {std::string(line.substr(open + 1, at - open - 1)), std::string(destination), number});
  }
}

}  // namespace

MarkdownSurvey survey_markdown(std::string_view text, bool spec_file) {
  MarkdownSurvey survey;
  std::string_view markdown = text;
  if (spec_file) {
    std::optional<std::string_view> body = markdown_after_frontmatter(text);
    if (!body) return survey;
    markdown = *body;
  }
  size_t number = static_cast<size_t>(
      std::count(text.begin(), text.begin() + (markdown.data() - text.data()), '\n'));
  MarkdownLinkScanner scanner(number);
  scanner.scan(markdown);
  survey.links = std::move(scanner).take();
  for (const std::string& title : collect_heading_titles(markdown))
    survey.anchors.push_back(slugify_heading(title));
  return survey;
}

void MarkdownLinkScanner::scan(std::string_view lines) {
  size_t start = 0;
  while (start < lines.size()) {
    size_t newline = lines.find('\n', start);
    size_t next = newline == std::string_view::npos ? lines.size() : newline + 1;
    line(lines.substr(start, next - start));
    start = next;
  }
}

void MarkdownLinkScanner::line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Counted before the early returns, so fence lines and fenced lines keep the later numbers
  // right.
  ++number_;
  const std::string_view trimmed = trim_white_space_start(line);
  if (is_fence_line(trimmed)) {
    fenced_ = !fenced_;
    return;
  }
  // Both link forms need a `]`, so a line without one can be skipped.
  if (fenced_ || line.find(']') == std::string_view::npos) return;
  survey_line(line, number_, links_);
}

bool local_link_target(std::string_view destination, LinkTarget& out) {
  if (destination.starts_with("//")) return false;
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ':'.
  if (!destination.empty() && std::isalpha(static_cast<unsigned char>(destination[0]))) {
    size_t i = 1;
    // `mailto:x` stops at the colon and is not local, while `a/b:c.md` stops at the slash and is.
    // On a false return `out` keeps its earlier value.
    while (i < destination.size() &&
           (std::isalnum(static_cast<unsigned char>(destination[i])) || destination[i] == '+' ||
            destination[i] == '-' || destination[i] == '.'))
      ++i;
    if (i < destination.size() && destination[i] == ':') return false;
  }
  out = {};
  // The anchor is cut off before the query, so `a.md?x=1#top` gives the path `a.md` and the anchor
  // `top`, and a `?` after the `#` stays in the anchor. `#top` leaves the path empty, and `a.md#`
  // sets has_anchor with an empty anchor.
  const size_t hash = destination.find('#');
  std::string_view path = destination.substr(0, hash);
  if (hash != std::string_view::npos) {
    out.anchor = destination.substr(hash + 1);
    out.has_anchor = true;
  }
  out.path = path.substr(0, path.find('?'));
  return true;
}

}  // namespace brackwell
