#pragma once
// A plain MAJOR.MINOR.PATCH release version.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brackwell {

struct ReleaseVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;

  auto operator<=>(const ReleaseVersion&) const = default;
};

// Exactly three '.'-separated parts, each one or more ASCII digits with an
// optional leading '+', fitting in 64 bits; leading zeros are allowed.
// Nothing is trimmed, and a pre-release or build suffix is refused.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

}  // namespace brackwell
