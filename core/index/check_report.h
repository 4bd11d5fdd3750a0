#pragma once
// Both freshness questions in one: is the committed registry what the corpus
// compiles to, and is the committed index what the corpus and tree give?

#include <filesystem>
#include <optional>

#include "core/compile/compiler.h"
#include "core/config/config.h"
#include "core/index/check_verdict.h"
#include "core/support/json_write.h"

namespace brackwell {

struct CompileCheckVerdict {
  bool fresh = false;  // false too when validation failed
  std::optional<std::string> expected;
  std::optional<std::string> actual;
  bool validation_passed = false;
  uint64_t warnings = 0;
};

struct CheckReport {
  CompileCheckVerdict registry;
  IndexCheckVerdict index;
};

// The report with the index freshness behind it, which the text form needs.
struct CheckComputation {
  CheckReport report;
  IndexFreshness freshness;
  // A half that was refused (exit 2) rather than judged; its member of the
  // report then holds nothing, and the other half is judged all the same.
  std::optional<CommandError> registry_refused;
  std::optional<CommandError> index_refused;
  // The committed index as load_index_with_inputs read it for the index
  // half, kept for a caller that shows it; none when that half was refused.
  std::optional<Result<CodebaseIndex>> committed_index;
  // find_unwitnessed_claims over it, when it was read.
  std::vector<UnwitnessedClaim> unwitnessed_claims;
  // The compiled shards, when asked for and the registry is fresh.
  std::optional<std::vector<RegistrySpecShard>> fresh_shards;
};

// Compiles in memory, compares the registry (only when validation passed),
// recomputes and compares the index. A half refused is kept beside the
// report; any other failure is returned.
Result<CheckComputation> compute_check_verdict(const Config& config,
                                               const std::filesystem::path& root);
struct CheckOptions {
  CompileOptions compile;  // to be handed the spec texts it reads, for one
  // Kept in the index half's freshness, for a caller that shows coverage.
  bool near_miss_headers = false;
  // Kept there too: what the index build's walk of each package listed.
  bool package_listing = false;
  // Keep the compiled shards when the committed registry proves to hold
  // exactly their bytes, for a caller that would otherwise read it back.
  bool keep_fresh_shards = false;
};

// The same, run with `options`.
Result<CheckComputation> compute_check_verdict(const Config& config,
                                               const std::filesystem::path& root,
                                               const CheckOptions& options);

Json serialize_check_report(const CheckReport& report);

}  // namespace brackwell
