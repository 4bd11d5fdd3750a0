#include "core/lint/hash_glob_rules.h"

#include <fmt/format.h>

#include "core/lint/lint_finding.h"

namespace brackwell {
namespace {

constexpr std::string_view kConfigPath = "brackwell.toml";

bool matches_directories_only(std::string_view pattern) {
  return pattern.size() >= 3 && pattern.ends_with("/**");
}

}  // namespace

void lint_directory_only_globs(const Config& config, std::vector<Violation>& findings) {
  for (const std::string& pattern : config.index.extra_hashed_inputs) {
    if (!matches_directories_only(pattern)) continue;
    findings.push_back(make_lint_warning(
        "L-010",
        fmt::format("[index] extra_hashed_inputs pattern '{}' matches directories only, so it can "
                    "contribute no bytes to any content hash. Write it as '{}/*' to match the "
                    "files under it",
                    pattern, pattern),
        std::string(kConfigPath)));
  }
  // A slice with several such patterns gets one finding for each of them.
  for (const auto& [slice, patterns] : config.index.slices) {
    for (const std::string& pattern : patterns) {
      if (!matches_directories_only(pattern)) continue;
      findings.push_back(make_lint_warning(
          "L-010",
          fmt::format("[index.slices] '{}' pattern '{}' matches directories only, so it can "
                      "contribute no bytes to the '{}' slice hash that `index check --slice {}` "
                      "gates. Write it as '{}/*' to match the files under it",
                      slice, pattern, slice, slice, pattern),
          std::string(kConfigPath)));
    }
  }
}

}  // namespace brackwell
