#pragma once
// The oracle of the text answers: the first character a terminal would act
// on, or that reorders or breaks the line it stands in, left raw. Written
// apart from the escaper that it checks, and without GoogleTest, so that the
// fuzz targets use it too.

#include <cstddef>
#include <optional>
#include <string_view>

namespace brackwell::testing {

// One code point decoded at `at`, advanced past it; false at a byte that
// starts no well-formed sequence.
inline bool next_code_point(std::string_view text, size_t& at, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (length == 0 || at + length > text.size()) return false;
  cp = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  at += length;
  return true;
}

// The offset of the first raw one: a C0 control but the line feed (and the
// tab where the tool lays out with it), DEL, a C1 control, U+061C, U+200E,
// U+200F, U+2028 to U+202E, U+2066 to U+2069, or a byte of broken UTF-8.
inline std::optional<size_t> first_raw_control(std::string_view text, bool tabs = false) {
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    char32_t cp = 0;
    if (!next_code_point(text, at, cp)) return start;
    if (cp == '\n' || (tabs && cp == '\t')) continue;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
        (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))
      return start;
  }
  return std::nullopt;
}

}  // namespace brackwell::testing
