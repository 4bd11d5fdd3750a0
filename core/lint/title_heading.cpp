#include "core/lint/title_heading.h"

#include "core/support/text.h"

namespace brackwell {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Lines at "\n", one "\r" dropped before each "\n", no line after a final
// "\n"; stops when on_line returns true.
template <class OnLine>
void until_line(std::string_view text, OnLine&& on_line) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      on_line(text.substr(start));
      return;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (on_line(line)) return;
    start = end + 1;
  }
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
  // 0: looking for the title; 1: inside the frontmatter block.
  int state = text.starts_with("---") ? 1 : 0;
  bool first = true;
  std::optional<std::string> found;
  until_line(text, [&](std::string_view line) {
    if (first) {
      first = false;
      if (state == 1) return false;
    }
    if (state == 1) {
      if (trim_white_space_end(line) == "---") state = 0;
      return false;
    }
    found = title_ordinal(line);
    return found.has_value();
  });
  return state == 1 ? std::nullopt : found;
}

}  // namespace brackwell
