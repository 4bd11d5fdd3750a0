/*
 * Renders a parse problem as a small frame: position, source line, carets and message.
 * render_toml_diagnostic fetches the line with source_line, passes it through printable, which
 * also counts its characters, and uses that count to keep the carets within the line.
 */
#include "core/support/toml_diagnostic.h"

#include <algorithm>
#include <cstdint>

namespace brackwell {
namespace {

// Line `number` (1-based) without its line break; empty past the last line.
std::string_view source_line(std::string_view text, uint32_t number) {
  size_t begin = 0;
  for (uint32_t line = 1; line < number; ++line) {
    size_t newline = text.find('\n', begin);
    if (newline == std::string_view::npos) return {};
    begin = newline + 1;
  }
  size_t end = text.find('\n', begin);
  std::string_view line =
      text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The parser skips this mark with its column still at 1, so it must not take up a column here
  // either.
  if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  return line;
}

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The line as text that is safe to print: every byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD. Counts the characters too.
std::string printable(std::string_view line, size_t& characters) {
  std::string out;
  out.reserve(line.size());
  characters = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = s[i];
    size_t len = c < 0x80                   ? 1
                 : (c >= 0xC2 && c <= 0xDF) ? 2
                 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4
                                            : 0;
    bool ok = len > 0 && i + len <= line.size();
    for (size_t k = 1; ok && k < len; ++k) ok = is_continuation(s[i + k]);
    if (ok && len == 3) {
      ok = !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] > 0x9F);
    }
    if (ok && len == 4) {
      ok = !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] > 0x8F);
    }
    if (ok) {
      out.append(line.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only one byte is skipped, so a cut-off E2 82 becomes two replacement characters and counts
      // as two.
      i += 1;
    }
    ++characters;
  }
  return out;
}

}  // namespace

std::string render_toml_diagnostic(std::string_view text, Mark start, Mark end,
                                   std::string_view message) {
  // Marks are 1-based; a zero line or column is raised to 1 so that the subtractions below cannot
  // wrap.
  uint32_t line_number = std::max<uint32_t>(start.line, 1);
  uint32_t column = std::max<uint32_t>(start.column, 1);
  size_t width = 0;
  std::string_view raw = source_line(text, line_number);
  std::string line = printable(raw, width);

  size_t carets;
  if (end.line == line_number && end.column >= column) {
    // Both ends are inclusive: columns 5 to 8 give four carets.
    carets = end.column - column + 1;
  } else {
    carets = width >= column ? width - column + 1 : 1;
  }
  // A column past the end of the line, as when a value is missing there, still gets one caret.
  // Room is therefore never below 1, which std::clamp needs for its bounds.
  size_t room = width >= column ? width - column + 1 : 1;
  carets = std::clamp<size_t>(carets, 1, room);

  std::string number = std::to_string(line_number);
  // One space more than the number is wide puts this bar under the one in the source row.
  std::string bar(number.size() + 1, ' ');
  bar += '|';

  std::string out =
      "TOML parse error at line " + number + ", column " + std::to_string(column) + "\n";
  out += bar + "\n";
  out += number + " | " + line + "\n";
  // The source text starts one space after its bar, so column 1 needs exactly one space here.
  out += bar + std::string(column, ' ') + std::string(carets, '^') + "\n";
  out += message;
  out += "\n";
  return out;
}

}  // namespace brackwell
