#pragma once
// How the spec documents cut a text into lines: at each "\n", a "\r" right
// before it belongs to the break, a final break begins no further line, and an
// empty text has none. A lone "\r" stays in its line.

#include <cstddef>
#include <string_view>
#include <vector>

namespace brackwell {

// Calls on_line(line) for each line in order, without collecting them.
template <class OnLine>
void for_each_line(std::string_view text, OnLine&& on_line) {
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      on_line(text.substr(start));
      return;
    }
    size_t end = newline > start && text[newline - 1] == '\r' ? newline - 1 : newline;
    on_line(text.substr(start, end - start));
    start = newline + 1;
  }
}

std::vector<std::string_view> split_lines(std::string_view text);
size_t count_lines(std::string_view text);

}  // namespace brackwell
