#pragma once
// Version requirements such as ">=0.29, <0.31", as `[meta] required_version`
// writes them, and their matching against a release version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/support/release_version.h"

namespace brackwell {

enum class ComparatorOp : uint8_t { Exact, Caret, Greater, GreaterEq, Less, LessEq };

struct VersionComparator {
  ComparatorOp op = ComparatorOp::Caret;
  uint64_t major = 0;
  std::optional<uint64_t> minor;  // absent: not written, or a wildcard
  std::optional<uint64_t> patch;
};

// Every comparator must hold; the empty list holds for every version.
struct VersionRequirement {
  std::vector<VersionComparator> comparators;
};

// The requirement, or the reason it cannot be read (a bare sentence).
std::variant<VersionRequirement, std::string> parse_version_requirement(
    std::string_view requirement);

bool match_version_requirement(const VersionRequirement& requirement,
                               const ReleaseVersion& version);

}  // namespace brackwell
