#pragma once
// The delta report: every changed path classified under the merge base's
// rules, the number of paths of each class, whether the change is to be
// judged under the base revision's policy, and the section moves examined.
// The merge base's committed index must be fresh and its configuration
// classifies, so a change cannot reclassify itself by editing brackwell.toml.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/gates/delta_classifier.h"
#include "core/gates/delta_records.h"
#include "core/gates/relocation_checks.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

inline constexpr std::string_view kDeltaSchemaVersion = "0.2.0";

struct PriorPolicy {
  bool required = false;
  ChangeClasses classes;  // the prior-policy classes some change carries
  bool operator==(const PriorPolicy&) const = default;
};

struct DeltaReport {
  std::string tool_name;  // the merge base's `[branding] compiler_id`
  std::string base;       // full commit ids
  std::string merge_base;
  std::string head;
  std::vector<DeltaChange> changes;  // bytewise by path
  std::array<uint64_t, kChangeClassCount> counts{};
  PriorPolicy prior_policy;
  std::vector<DeltaRelocation> relocations;
};

struct DeltaCommits {
  std::string base;
  std::string merge_base;
  std::string head;
};

// Usage "invalid changed path '{}': ..." for an empty or absolute path, a
// drive prefix, or a "." or ".." segment.
Result<void> validate_changed_path(std::string_view path);

// The matches of `[index] extra_hashed_inputs` in either tree, outside the
// state directory, in the repository form.
PolicyPaths collect_policy_paths(const Config& config, const std::filesystem::path& base_root,
                                 const std::filesystem::path& head_root);

// `config` is the merge base's. A stale committed index at the merge base
// fails with " at the merge base" after the expected part.
Result<DeltaReport> build_delta_report(const Config& config, const std::filesystem::path& base_root,
                                       const std::filesystem::path& head_root,
                                       const std::vector<std::string>& changed_paths,
                                       const DeltaCommits& commits);

Json serialize_delta_report(const DeltaReport& report);

// The summary line, one aligned row per change and the prior-policy line,
// each ended by "\n".
std::string render_delta_text(const DeltaReport& report);

}  // namespace brackwell
