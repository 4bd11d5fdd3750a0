#pragma once
// The index half of the gate verbs `index check` and `check`: the verdict
// record with its JSON form, and the two readings of the committed index it
// rests on that never fail the verb (the diagnostics tally and the count of
// unwitnessed claims).

#include <filesystem>
#include <optional>
#include <vector>

#include "core/config/config.h"
#include "core/index/diagnostics_tally.h"
#include "core/index/freshness.h"
#include "core/index/stale_reports.h"
#include "core/index/witnesses.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"
#include "core/support/json_write.h"

namespace brackwell {

struct UnwitnessedCount {
  uint64_t total = 0;    // distinct claimed files outside every content hash
  uint64_t allowed = 0;  // of them, the ones `[lint] unwitnessed_allowed` allows
  bool operator==(const UnwitnessedCount&) const = default;
};

struct IndexCheckVerdict {
  bool fresh = true;
  std::optional<StaleReport> report;  // expected and actual, when not fresh
  DiagnosticsTally diagnostics;
  UnwitnessedCount unwitnessed;
  std::vector<Violation> unresolved_claims;
};

// The stale report over every difference; the unresolved claims described.
IndexCheckVerdict build_index_check_verdict(const IndexFreshness& freshness, DiagnosticsTally tally,
                                            UnwitnessedCount unwitnessed);
// For a slice check or any other given report: no unresolved claims.
IndexCheckVerdict build_index_check_verdict_from_report(std::optional<StaleReport> report,
                                                        DiagnosticsTally tally,
                                                        UnwitnessedCount unwitnessed);

// `expected` and `actual` when stale, `skippedShards` when not 0,
// `unresolvedClaims` when not empty.
Json serialize_index_check_verdict(const IndexCheckVerdict& verdict);

// load_committed_shards, or the empty tally when it fails.
DiagnosticsTally load_committed_index_or_empty(const Config& config,
                                               const std::filesystem::path& root);
// The same from the committed index as load_index_with_inputs gave it: once
// that read every shard, each one read and passed the version gate, so the
// tally is its diagnostics, and the shards are not read a second time.
DiagnosticsTally load_committed_index_or_empty(const Config& config,
                                               const std::filesystem::path& root,
                                               const Result<CodebaseIndex>& index);
// Zero counts when the committed index cannot be loaded.
UnwitnessedCount count_unwitnessed_claims(const Config& config, const std::filesystem::path& root);
// The same over the committed index as load_index_with_inputs gave it.
UnwitnessedCount count_unwitnessed_claims(const Config& config, const std::filesystem::path& root,
                                          const Result<CodebaseIndex>& index);
// The same of claims find_unwitnessed_claims found.
UnwitnessedCount count_unwitnessed_claims(const std::vector<UnwitnessedClaim>& claims);

// "  unwitnessed claims: {}" (with the allowed count when some are allowed),
// or nothing when there are none.
std::optional<std::string> format_unwitnessed_line(const UnwitnessedCount& count);

}  // namespace brackwell
