#pragma once
// Where a text spells a retired path: occurrences found left to right
// without overlap, judged by the characters around them.

#include <cstddef>
#include <string_view>

namespace brackwell {

// An ASCII letter or digit, '-', '.', '/' or '_'.
bool is_path_char(char c);

enum class BoundaryMode : uint8_t {
  Loose,   // no path character on either side
  Strict,  // no path character or quote before; after it a line end, one of " ),:;]" or a
           // sentence-ending '.'
};

bool is_bounded_occurrence(std::string_view text, size_t start, size_t length, BoundaryMode mode);

// Calls on_occurrence(start) for each occurrence of needle, left to right
// without overlap; stops early when it returns false.
template <class F>
void for_each_occurrence(std::string_view text, std::string_view needle, F&& on_occurrence) {
  if (needle.empty()) return;
  for (size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size()))
    if (!on_occurrence(at)) return;
}

// Some occurrence passes the loose boundary rule, with nothing around it
// that is a path character.
bool mentions_path(std::string_view text, std::string_view path);

// An occurrence passes the strict or the loose rule.
bool mentions_retired_path(std::string_view text, std::string_view path);

}  // namespace brackwell
