#include "core/lint/title_heading.h"

#include "core/spec/frontmatter_split.h"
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
  // The frontmatter is cut as the compiler cuts it, so a YAML comment never
  // passes for the title.
  std::optional<std::string_view> body = markdown_after_frontmatter(text);
  if (!body) return std::nullopt;
  std::optional<std::string> found;
  until_line(*body, [&](std::string_view line) {
    found = title_ordinal(line);
    return found.has_value();
  });
  return found;
}

}  // namespace brackwell
