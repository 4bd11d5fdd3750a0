#pragma once
// The effective bypass list of the change gates: the built-in floor, the
// derived directory and `[coupling] bypass_prefixes`, each entry with where
// it comes from.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace brackwell {

// The built-in floor, in the order of the effective list.
inline constexpr std::array<std::string_view, 13> kBypassFloor = {
    ".github/",          "docs/",          "README.md",
    "CHANGELOG.md",      "LICENSE",        "CODEOWNERS",
    ".gitignore",        ".gitattributes", "standards/spec/constitution.md",
    ".derived/",         "**/Cargo.lock",  "**/package-lock.json",
    "**/pnpm-lock.yaml",
};

enum class BypassSource : uint8_t { BuiltIn, ConfigFile };

// "built-in" or "brackwell.toml".
std::string_view bypass_source_name(BypassSource source);

struct BypassPrefix {
  std::string prefix;
  std::vector<BypassSource> sources;  // in the order found, never repeated, never empty

  bool operator==(const BypassPrefix&) const = default;
};

std::vector<BypassPrefix> effective_bypass_prefixes(const Config& config);

}  // namespace brackwell
