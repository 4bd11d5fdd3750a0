/*
 * Tests ids with hand-written scans over ASCII ranges, so the locale has no say; both public tests
 * check the fixed start themselves and leave the hyphens to one shared scan.
 */
#include "core/compile/spec_id_shape.h"

namespace brackwell {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_lower_alnum(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z');
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_alnum(char c) {
  return is_digit(c) || is_alpha(c);
}

// Groups of `allowed` characters joined by single '-', none empty.
template <class Allowed>
bool is_hyphenated(std::string_view text, Allowed allowed) {
  if (text.empty() || text.front() == '-' || text.back() == '-') return false;
  char previous = '\0';
  for (char c : text) {
    if (c == '-') {
      if (previous == '-') return false;
    } else if (!allowed(c)) {
      return false;
    }
    previous = c;
  }
  return true;
}

}  // namespace

bool matches_spec_id_shape(std::string_view text) {
  // Three digits, a hyphen and at least one more character, which also keeps the indexing below in
  // bounds: "012-a" goes on, "012-" fails here.
  if (text.size() < 5) return false;
  if (!is_digit(text[0]) || !is_digit(text[1]) || !is_digit(text[2]) || text[3] != '-')
    return false;
  return is_hyphenated(text.substr(4), is_lower_alnum);
}

bool is_relation_id(std::string_view text) {
  if (text.empty() || !is_alpha(text.front())) return false;
  return is_hyphenated(text, is_alnum);
}

}  // namespace brackwell
