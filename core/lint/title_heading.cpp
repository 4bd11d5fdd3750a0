#include "core/lint/title_heading.h"

#include <vector>

#include "core/support/text.h"

namespace brackwell {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Lines at "\n", one "\r" dropped before each "\n", no line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<std::string> title_ordinal(std::string_view line) {
  size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  if (hashes < 1 || hashes > 6) return std::nullopt;
  std::string_view rest = line.substr(hashes);
  if (rest.size() < 5 || rest[0] != ' ' || !is_digit(rest[1]) || !is_digit(rest[2]) ||
      !is_digit(rest[3]) || rest[4] != ':') {
    return std::nullopt;
  }
  return std::string(rest.substr(1, 3));
}

}  // namespace

bool has_three_digit_ordinal(std::string_view id) {
  return id.size() >= 3 && is_digit(id[0]) && is_digit(id[1]) && is_digit(id[2]) &&
         (id.size() == 3 || !is_digit(id[3]));
}

std::optional<std::string> find_title_heading_ordinal(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  size_t body = 0;
  if (text.starts_with("---")) {
    body = 1;
    while (body < lines.size() && trim_white_space_end(lines[body]) != "---") ++body;
    if (body == lines.size()) return std::nullopt;
    ++body;
  }
  for (size_t i = body; i < lines.size(); ++i) {
    if (auto ordinal = title_ordinal(lines[i])) return ordinal;
  }
  return std::nullopt;
}

}  // namespace brackwell
