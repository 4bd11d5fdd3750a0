/*
 * Decides from the neighbouring characters whether a found substring is a path of its own or part
 * of a longer one. The two mention tests walk the occurrences, judge them with
 * is_bounded_occurrence and stop at the first that passes.
 */
#include "core/compact/path_mentions.h"

namespace brackwell {

bool is_path_char(char c) {
  // Bytes above ASCII are not path characters, so an accented letter next to a path bounds it.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

bool is_bounded_occurrence(std::string_view text, size_t start, size_t length, BoundaryMode mode) {
  const size_t end = start + length;
  if (mode == BoundaryMode::Loose)
    return (start == 0 || !is_path_char(text[start - 1])) &&
           (end >= text.size() || !is_path_char(text[end]));
  if (start > 0) {
    char before = text[start - 1];
    if (is_path_char(before) || before == '"' || before == '\'' || before == '`') return false;
  }
  if (end >= text.size()) return true;
  switch (text[end]) {
    case '\n':
    case '\r':
    case ' ':
    case ')':
    case ',':
    case ':':
    case ';':
    case ']':
      return true;
    case '.': {
      if (end + 1 >= text.size()) return true;
      char next = text[end + 1];
      return next == '\t' || next == '\n' || next == '\r' || next == ' ';
    }
    default:
      return false;
  }
}

bool mentions_path(std::string_view text, std::string_view path) {
  bool found = false;
  for_each_occurrence(text, path, [&](size_t at) {
    found = is_bounded_occurrence(text, at, path.size(), BoundaryMode::Loose);
    return !found;
  });
  return found;
}

bool mentions_retired_path(std::string_view text, std::string_view path) {
  bool found = false;
  for_each_occurrence(text, path, [&](size_t at) {
    // Neither rule contains the other: `docs/a.md.` at the end of a sentence passes only the
    // strict one, `"docs/a.md"` in quotes only the loose one.
    found = is_bounded_occurrence(text, at, path.size(), BoundaryMode::Strict) ||
            is_bounded_occurrence(text, at, path.size(), BoundaryMode::Loose);
    return !found;
  });
  return found;
}

}  // namespace brackwell
