/*
 * Cuts a text into views of the caller's buffer, which must outlive them; the count sizes the
 * vector before the shared line walk fills it.
 */
#include "core/spec/lines.h"

#include <algorithm>

namespace brackwell {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(count_lines(text));
  for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  size_t breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  // "a\nb" has one break and two lines, "a\nb\n" two breaks and also two.
  return text.back() == '\n' ? breaks : breaks + 1;
}

}  // namespace brackwell
