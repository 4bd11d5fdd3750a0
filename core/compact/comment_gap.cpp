/*
 * Advances a cursor in a loop that runs at most twice, the second pass telling a word wrapped onto
 * the next line from a second line break.
 */
#include "core/compact/comment_gap.h"

#include <array>

namespace brackwell {

CommentGap strip_comment_prefix(std::string_view text, size_t pos) {
  // Longer markers stand first because the first match wins: "//" ahead of "///" would leave a
  // slash as the next word.
  static constexpr std::array<std::string_view, 6> kMarkers = {"///", "//!", "//", "#", "*", ">"};
  bool crossed = false;
  for (;;) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
    if (pos >= text.size()) return {true, text.size()};
    if (text[pos] != '\n') return {true, pos};
    if (crossed) return {false, pos};
    crossed = true;
    ++pos;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size()) return {true, text.size()};
    for (std::string_view marker : kMarkers) {
      if (text.substr(pos).starts_with(marker)) {
        pos += marker.size();
        break;
      }
    }
  }
}

}  // namespace brackwell
