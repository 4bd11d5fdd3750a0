/*
 * Decides whether the running version satisfies the pin in brackwell.toml. check_required_version
 * parses the pin into comparators, parses the running version, and asks match_version_requirement
 * whether all comparators hold. parse_version_requirement splits the text at commas, takes the
 * operator off each piece and reads up to three components through Parts, whose position moves on
 * as they are read. Parse failures come back as a reason string in the variant, which ends up in a
 * config error.
 */
#include "core/config/version_pin.h"

#include <charconv>
#include <tuple>

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The dot-separated parts of one comparator's version, consumed in order.
struct Parts {
  // Views into the requirement text, which must outlive them.
  std::vector<std::string_view> items;
  size_t next = 0;
};

// Absent (not written, or a wildcard), a number, or the reason it is neither.
std::variant<std::optional<uint64_t>, std::string> parse_version_component(
    Parts& parts, std::string_view version) {
  // Running out of parts counts the same as a wildcard: "1.2" and "1.2.*" both leave patch absent.
  if (parts.next >= parts.items.size()) return std::optional<uint64_t>{};
  std::string_view part = parts.items[parts.next++];
  if (part == "*" || part == "x" || part == "X") return std::optional<uint64_t>{};
  bool digits = !part.empty();
  for (char c : part) digits = digits && c >= '0' && c <= '9';
  uint64_t value = 0;
  if (digits) {
    // The digit scan alone would let through a number too large for 64 bits, such as
    // 18446744073709551616; from_chars reports that and it is refused too.
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    digits = ec == std::errc() && end == part.data() + part.size();
  }
  if (!digits) return fmt::format("'{}' is not a version: '{}' is not a number", version, part);
  return std::optional<uint64_t>{value};
}

// Gives at least one piece and keeps empty ones: "1..2" yields "1", "" and "2", and the empty part
// then fails as not a number.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::variant<VersionRequirement, std::string> parse_version_requirement(
    std::string_view requirement) {
  VersionRequirement result;
  for (std::string_view raw : split(requirement, ',')) {
    std::string_view piece = trim_white_space(raw);
    // Skipped pieces add no comparator, so "" and "*" give an empty requirement, which matches
    // every release version.
    if (piece.empty() || piece == "*") continue;
    VersionComparator comparator;
    // The two-character operators are tried first; otherwise ">=1" would be taken as '>' followed
    // by "=1".
    if (piece.starts_with(">=")) {
      comparator.op = ComparatorOp::GreaterEq;
      piece.remove_prefix(2);
    } else if (piece.starts_with("<=")) {
      comparator.op = ComparatorOp::LessEq;
      piece.remove_prefix(2);
    } else {
      static constexpr std::pair<char, ComparatorOp> kOps[] = {{'<', ComparatorOp::Less},
                                                               {'=', ComparatorOp::Exact},
                                                               {'>', ComparatorOp::Greater},
                                                               {'^', ComparatorOp::Caret}};
      for (auto [c, op] : kOps) {
        if (piece.front() == c) {
          comparator.op = op;
          piece.remove_prefix(1);
          // Stops after one operator; for a bare "^" the piece is now empty and front() may not be
          // called again.
          break;
        }
      }
    }
    std::string_view version = trim_white_space(piece);
    // Everything from the first '-' or '+' is dropped before comparing, so "1.2.3-rc.1" counts as
    // 1.2.3, while messages quote the full text.
    std::string_view cut = version.substr(0, version.find_first_of("-+"));
    Parts parts{split(cut, '.')};

    auto major = parse_version_component(parts, version);
    if (auto* reason = std::get_if<std::string>(&major)) return std::move(*reason);
    if (!std::get<0>(major)) return fmt::format("'{}' has no major", version);
    comparator.major = *std::get<0>(major);
    auto minor = parse_version_component(parts, version);
    if (auto* reason = std::get_if<std::string>(&minor)) return std::move(*reason);
    comparator.minor = std::get<0>(minor);
    auto patch = parse_version_component(parts, version);
    if (auto* reason = std::get_if<std::string>(&patch)) return std::move(*reason);
    comparator.patch = std::get<0>(patch);
    if (parts.items.size() > 3) return fmt::format("'{}' has more than three components", version);
    result.comparators.push_back(comparator);
  }
  return result;
}

bool match_version_requirement(const VersionRequirement& requirement,
                               const ReleaseVersion& version) {
  auto have = std::tie(version.major, version.minor, version.patch);
  for (const VersionComparator& c : requirement.comparators) {
    // Missing parts count as zero for the ordering operators: ">=1.2" compares with 1.2.0. Exact
    // looks at the optional fields instead, so "=1.2" accepts 1.2.9.
    uint64_t minor = c.minor.value_or(0);
    uint64_t patch = c.patch.value_or(0);
    auto want = std::tie(c.major, minor, patch);
    bool ok = false;
    switch (c.op) {
      case ComparatorOp::Exact:
        ok = version.major == c.major && (!c.minor || version.minor == *c.minor) &&
             (!c.patch || version.patch == *c.patch);
        break;
      case ComparatorOp::Greater:
        ok = have > want;
        break;
      case ComparatorOp::GreaterEq:
        ok = have >= want;
        break;
      case ComparatorOp::Less:
        ok = have < want;
        break;
      case ComparatorOp::LessEq:
        ok = have <= want;
        break;
      case ComparatorOp::Caret:
        // Besides the lower bound, the major must be equal, or for major 0 with a minor given, the
        // minor: "^1.2" accepts 1.9.0 but not 2.0.0, and "^0.30" accepts 0.30.5 but not 0.31.0.
        ok = have >= want &&
             (c.major == 0 && c.minor ? version.major == 0 && version.minor == *c.minor
                                      : version.major == c.major);
        break;
    }
    if (!ok) return false;
  }
  return true;
}

Result<void> check_required_version(const Config& config, std::string_view running_version) {
  const std::optional<std::string>& pin = config.meta.required_version;
  // Without a pin the running version is not even parsed. With one, its own syntax is judged
  // first, as a config error; an unreadable or unsuitable running version is a refusal.
  if (!pin) return {};
  auto requirement = parse_version_requirement(*pin);
  if (auto* reason = std::get_if<std::string>(&requirement)) {
    return fail(CommandError::config(fmt::format(
        "[meta] required_version '{}' is not a semver requirement: {}", *pin, *reason)));
  }
  std::optional<ReleaseVersion> running = parse_release_version(running_version);
  if (!running) {
    return fail(CommandError::refused(
        fmt::format("cannot compare the running version '{}' against [meta] required_version '{}'",
                    running_version, *pin)));
  }
  if (match_version_requirement(std::get<VersionRequirement>(requirement), *running)) return {};
  return fail(CommandError::refused(fmt::format(
      "this repository requires brackwell {} (brackwell.toml [meta] required_version); running {}. "
      "Install the required version, or change the pin deliberately",
      *pin, running_version)));
}

}  // namespace brackwell
