#pragma once
// `registry list` and `registry status-report`: the specs of the loaded
// registry, in registry order, filtered by status, and their counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/shard.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

// Exactly one of the four status words; anything else is not found.
Result<Status> parse_status_filter(std::string_view text);

std::vector<const SpecRecord*> filter_specs(const RegistryDocument& registry,
                                            std::optional<Status> status);
std::vector<std::string> list_spec_ids(const RegistryDocument& registry,
                                       std::optional<Status> status);

// "{id}  {status:<11}  {title}" per record, or "(no specs)".
std::vector<std::string> render_spec_rows(const std::vector<const SpecRecord*>& specs);

struct StatusCounts {
  uint64_t total = 0;  // every record
  uint64_t draft = 0;
  uint64_t approved = 0;
  uint64_t superseded = 0;
  uint64_t retired = 0;
  bool operator==(const StatusCounts&) const = default;
};

StatusCounts count_statuses(const RegistryDocument& registry);

// With `nonzero_only` the four status members and lines are left out when
// their count is zero; the total always stays.
Json status_counts_json(const StatusCounts& counts, bool nonzero_only);
std::vector<std::string> render_status_counts(const StatusCounts& counts, bool nonzero_only);

}  // namespace brackwell
