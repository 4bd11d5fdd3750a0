/*
 * Validates in one forward pass. Plain ASCII is skipped eight bytes at a time; for any other
 * character the lead byte fixes the length and the range of the second byte.
 */
#include "core/support/utf8.h"

#include <cstddef>
#include <cstdint>

namespace brackwell {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // ASCII runs dominate real text: skip eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      // Copied, not read through a cast pointer, since p may be unaligned.
      __builtin_memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    uint8_t c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      // E0 80 to E0 9F would spell values below U+0800, which fit in two bytes.
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Must come before p[1] is read: the lead byte may be the last one.
    if (end - p < static_cast<std::ptrdiff_t>(length)) return false;
    if (p[1] < low || p[1] > high) return false;
    for (size_t i = 2; i < length; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += length;
  }
  return true;
}

}  // namespace brackwell
