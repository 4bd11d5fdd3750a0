/*
 * Recognises Unicode white space directly in UTF-8 bytes, without decoding code points. The prefix
 * and suffix functions measure one character at their own end of the text, and the trimming
 * functions cut by that length until it comes back 0. What they return is a view into the caller's
 * bytes, valid only as long as those are.
 */
#include "core/spec/white_space.h"

namespace brackwell::spec_text {
namespace {

bool is_ascii_space(unsigned char c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

// U+0085 and U+00A0.
bool is_two_byte_space(unsigned char a, unsigned char b) {
  return a == 0xC2 && (b == 0x85 || b == 0xA0);
}

// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_three_byte_space(unsigned char a, unsigned char b, unsigned char c) {
  if (a == 0xE1) return b == 0x9A && c == 0x80;
  // The third byte selects within U+2000 to U+203F: 0x80 to 0x8A pass as a range, while 0x8B
  // (U+200B, zero width space) falls to the second arm and is refused.
  if (a == 0xE2 && b == 0x80) return c <= 0x8A ? c >= 0x80 : (c == 0xA8 || c == 0xA9 || c == 0xAF);
  if (a == 0xE2) return b == 0x81 && c == 0x9F;
  if (a == 0xE3) return b == 0x80 && c == 0x80;
  return false;
}

unsigned char byte_at(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]);
}

}  // namespace

size_t white_space_prefix_length(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char a = byte_at(text, 0);
  if (a < 0x80) return is_ascii_space(a) ? 1 : 0;
  if (text.size() >= 2 && is_two_byte_space(a, byte_at(text, 1))) return 2;
  if (text.size() >= 3 && is_three_byte_space(a, byte_at(text, 1), byte_at(text, 2))) return 3;
  return 0;
}

size_t white_space_suffix_length(std::string_view text) {
  size_t n = text.size();
  if (n == 0) return 0;
  unsigned char last = byte_at(text, n - 1);
  if (last < 0x80) return is_ascii_space(last) ? 1 : 0;
  // Trying two bytes first is unambiguous: 0xC2 is a lead byte, so it cannot be the middle byte of
  // a three-byte form.
  if (n >= 2 && is_two_byte_space(byte_at(text, n - 2), last)) return 2;
  if (n >= 3 && is_three_byte_space(byte_at(text, n - 3), byte_at(text, n - 2), last)) return 3;
  return 0;
}

std::string_view trim_white_space_start(std::string_view text) {
  while (size_t length = white_space_prefix_length(text)) text.remove_prefix(length);
  return text;
}

std::string_view trim_white_space_end(std::string_view text) {
  while (size_t length = white_space_suffix_length(text)) text.remove_suffix(length);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

}  // namespace brackwell::spec_text
