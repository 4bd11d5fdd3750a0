#include "core/spec/frontmatter_split.h"

#include "core/spec/lines.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// Trailing white space (a "\r" or a tab included) is ignored; leading is not.
bool is_delimiter(std::string_view line) {
  return trim_white_space_end(line) == "---";
}

// Every CRLF becomes LF and a last line without a line end gets one.
void append_with_lf_line_ends(std::string& out, std::string_view text) {
  if (text.empty()) return;
  out.reserve(out.size() + text.size() + 1);
  size_t start = 0;
  for (size_t cr; (cr = text.find('\r', start)) != std::string_view::npos;) {
    if (cr + 1 < text.size() && text[cr + 1] == '\n') {
      out.append(text.substr(start, cr - start));
      start = cr + 1;  // the LF is copied with the next run
    } else {
      out.append(text.substr(start, cr + 1 - start));
      start = cr + 1;
    }
  }
  out.append(text.substr(start));
  if (out.back() != '\n') out.push_back('\n');
}

}  // namespace

Result<FrontmatterParts> locate_frontmatter(std::string_view text) {
  text = drop_byte_order_mark(text);
  size_t start = 0;
  auto next_line = [&]() {
    size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      std::string_view line = text.substr(start);
      start = text.size();
      return line;
    }
    size_t end = newline > start && text[newline - 1] == '\r' ? newline - 1 : newline;
    std::string_view line = text.substr(start, end - start);
    start = newline + 1;
    return line;
  };
  if (text.empty() || !is_delimiter(next_line()))
    return fail(CommandError::parse(std::string(kNoFrontmatterBlock)));
  const size_t block_start = start;
  for (;;) {
    if (start >= text.size())
      return fail(CommandError::parse(std::string(kUnterminatedFrontmatter)));
    const size_t line_start = start;
    if (is_delimiter(next_line()))
      return FrontmatterParts{text.substr(block_start, line_start - block_start),
                              text.substr(start)};
  }
}

std::optional<std::string_view> markdown_after_frontmatter(std::string_view text) {
  auto parts = locate_frontmatter(text);
  if (parts) return parts->body;
  if (parts.error().message() == kUnterminatedFrontmatter) return std::nullopt;
  return drop_byte_order_mark(text);
}

std::string with_lf_line_ends(std::string_view part) {
  std::string out;
  append_with_lf_line_ends(out, part);
  return out;
}

Result<FrontmatterSplit> split_frontmatter(std::string_view text) {
  auto parts = locate_frontmatter(text);
  if (!parts) return fail(std::move(parts.error()));
  // Every line of the block ends in a line break, the closing delimiter's
  // line following it.
  FrontmatterSplit split;
  split.yaml = with_lf_line_ends(parts->block);
  split.body = with_lf_line_ends(parts->body);
  return split;
}

}  // namespace brackwell
