#pragma once
// The diagnostics the committed index records: counted leniently for the
// gate verbs (a shard that cannot be read is set aside by name), or listed
// strictly, one row per diagnostic, for `index diagnostics`.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/support/command_error.h"
#include "core/support/report_rows.h"
#include "core/support/violation.h"

namespace brackwell {

struct DiagnosticsTally {
  // "by-spec/<file>" or "by-package/<file>" per shard that does not read,
  // "by-spec/" or "by-package/" for a directory that does not list; bytewise.
  std::vector<std::string> unreadable;
  uint64_t warnings = 0;  // over the readable spec shards
  uint64_t errors = 0;
  std::map<std::string, uint64_t> by_code;  // warnings and errors together
  bool operator==(const DiagnosticsTally&) const = default;
};

// Fails only when the index directory is missing.
Result<DiagnosticsTally> load_committed_shards(const Config& config,
                                               const std::filesystem::path& root);

// A W-001 or W-002 is counted.
bool has_unresolved_diagnostics(const DiagnosticsTally& tally);

// "{} warning(s), {} error(s): {}" with "{count} {code}" per code.
std::string format_diagnostic_tally(const DiagnosticsTally& tally);
// " ({tally})", or nothing when the tally counts nothing.
std::string index_diagnostics_suffix(const DiagnosticsTally& tally);

// Errors before warnings per shard, then by spec id, code, path (none
// first) and message; any shard that does not read fails the listing.
Result<std::vector<DiagnosticRow>> list_committed_diagnostics(const Config& config,
                                                              const std::filesystem::path& root);

// Marks each report line that names an unreadable shard, and adds a line
// for each such shard no line names.
std::string annotate_unreadable_shards(std::string_view text,
                                       const std::vector<std::string>& unreadable);

}  // namespace brackwell
