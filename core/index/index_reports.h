#pragma once
// Reports over a committed index already in memory: the whole index as
// markdown, and its orphaned specs split by whether they are still in
// flight.

#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/index/diagnostics_tally.h"
#include "core/records/index_records.h"
#include "core/records/spec_record.h"
#include "core/support/json_value.h"

namespace brackwell {

// Values are written as they are, unescaped: a '|' in one breaks its row.
std::string render_index_markdown(const Config& config, const CodebaseIndex& index);

struct OrphanSplit {
  std::vector<std::string> orphaned;   // bytewise
  std::vector<std::string> in_flight;  // bytewise
  bool operator==(const OrphanSplit&) const = default;
};

// A spec the records do not know, or one whose implementation is pending or
// in progress, is in flight; a complete one is orphaned; any other is in
// flight only while it is a draft.
OrphanSplit split_orphaned_specs(const CodebaseIndex& index,
                                 const std::vector<SpecRecord>& records);

Json serialize_orphan_split(const OrphanSplit& split);

// The text of `index orphans`: nothing at all when both lists are empty.
std::vector<std::string> render_orphan_split(const OrphanSplit& split);

Json serialize_diagnostic_rows(const std::vector<DiagnosticRow>& rows);

}  // namespace brackwell
