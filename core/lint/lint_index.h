#pragma once
// What the lint reads of the committed codebase index: the trace mappings
// (each one's spec id and resolved units with their unit, ownership and
// locations), and the claimed files that no content hash covers. The index
// is loaded once per lint run; when it is missing or cannot be accepted, the
// rules that need it stay silent.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/index/witnesses.h"
#include "core/records/trace_mapping.h"
#include "core/support/command_error.h"

namespace brackwell {

struct LintIndex {
  LintIndex() = default;
  LintIndex(LintIndex&&) = default;
  LintIndex& operator=(LintIndex&&) = default;
  LintIndex(const LintIndex&) = delete;  // `mappings` may view `owned_mappings`

  // Of them the lint reads spec ids and resolved units: a caller's index
  // lends its own, which then outlive this; a loaded one is kept here.
  std::span<const TraceMapping> mappings;
  std::vector<TraceMapping> owned_mappings;
  // find_unwitnessed_claims over the loaded index: by spec id, then path.
  std::vector<UnwitnessedClaim> unwitnessed_claims;
};

// load_index_with_inputs of the codebase index, narrowed to what the lint reads.
Result<LintIndex> load_lint_index(const Config& config, const std::filesystem::path& root);

}  // namespace brackwell
