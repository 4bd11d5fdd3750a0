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

Result<FrontmatterSplit> split_frontmatter(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Lines are taken one by one up to the closing delimiter; the body after it
  // is copied whole, which gives the same text as copying it line by line.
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
  FrontmatterSplit split;
  for (;;) {
    if (start >= text.size())
      return fail(CommandError::parse(std::string(kUnterminatedFrontmatter)));
    std::string_view line = next_line();
    if (is_delimiter(line)) break;
    split.yaml.append(line);
    split.yaml.push_back('\n');
  }
  append_with_lf_line_ends(split.body, text.substr(start));
  return split;
}

}  // namespace brackwell
