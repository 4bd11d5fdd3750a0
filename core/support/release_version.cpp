/*
 * Splits the text at its dots and turns each part into a 64-bit number, giving nullopt at the
 * first part that breaks a rule.
 */
#include "core/support/release_version.h"

#include <limits>

namespace brackwell {
namespace {

std::optional<uint64_t> parse_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps: after 1844674407370955161 a digit 5 still
    // fits, a 6 is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  uint64_t parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = text.find('.', start);
    if ((end == std::string_view::npos) != (i == 2)) return std::nullopt;
    auto value = parse_part(text.substr(start, i == 2 ? std::string_view::npos : end - start));
    if (!value) return std::nullopt;
    parts[i] = *value;
    start = end + 1;
  }
  return ReleaseVersion{parts[0], parts[1], parts[2]};
}

}  // namespace brackwell
