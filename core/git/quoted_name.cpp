/*
 * Undoes git's path quoting in one pass over the text between the outer quotes: plain bytes are
 * copied, and a backslash is resolved by letter_escape or else read as three octal digits. One bad
 * escape or bare inner quote rejects the whole text.
 */
#include "core/git/quoted_name.h"

namespace brackwell {
namespace {

// What a one-letter escape of git's quoting stands for, or '\0'.
char letter_escape(char letter) {
  // Letter and meaning alternate, so the search steps by two. No meaning is NUL, which leaves NUL
  // free to report no match.
  static constexpr std::string_view kPairs = "a\ab\bt\tn\nv\vf\fr\r\"\"\\\\";
  for (size_t i = 0; i < kPairs.size(); i += 2)
    if (kPairs[i] == letter) return kPairs[i + 1];
  return '\0';
}

}  // namespace

std::optional<std::string> unquote_c_style(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    char e = text[i];
    if (char meant = letter_escape(e)) {
      out.push_back(meant);
      continue;
    }
    // Any other byte is three octal digits.
    if (e < '0' || e > '3' || i + 2 >= text.size()) return std::nullopt;
    // The digits 303 give 3, then 24, then 195, the byte 0xC3. A first digit of at most 3 keeps
    // the value within 255.
    int value = 0;
    for (size_t k = 0; k < 3; ++k) {
      char d = text[i + k];
      if (d < '0' || d > '7') return std::nullopt;
      value = value * 8 + (d - '0');
    }
    out.push_back(static_cast<char>(value));
    i += 2;
  }
  return out;
}

}  // namespace brackwell
