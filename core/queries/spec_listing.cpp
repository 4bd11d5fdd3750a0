/*
 * Filters the registry's specs by status, counts them per status, and turns either result into
 * text lines or JSON. Filtering and counting each walk registry.specs once in stored order, and
 * the render functions work only from what they are handed. The text and JSON forms of the counts
 * read one shared table of statuses, so both cover the same statuses.
 */
#include "core/queries/spec_listing.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace brackwell {
namespace {

struct StatusRow {
  std::string_view name;
  uint64_t count;
};

// The row order here is the order of the text lines. A new status needs a row here as well as a
// case in count_statuses.
std::array<StatusRow, 4> status_rows(const StatusCounts& counts) {
  return {{{"draft", counts.draft},
           {"approved", counts.approved},
           {"superseded", counts.superseded},
           {"retired", counts.retired}}};
}

}  // namespace

Result<Status> parse_status_filter(std::string_view text) {
  for (Status status : {Status::Draft, Status::Approved, Status::Superseded, Status::Retired})
    if (name_of(status) == text) return status;
  return fail(CommandError::not_found(
      fmt::format("unknown status '{}' (expected draft|approved|superseded|retired)", text)));
}

// The pointers lead into registry.specs, so they hold only while the registry lives and that
// vector is unchanged. Without a status every record is kept.
std::vector<const SpecRecord*> filter_specs(const RegistryDocument& registry,
                                            std::optional<Status> status) {
  std::vector<const SpecRecord*> out;
  for (const SpecRecord& record : registry.specs)
    if (!status || record.status == *status) out.push_back(&record);
  return out;
}

std::vector<std::string> list_spec_ids(const RegistryDocument& registry,
                                       std::optional<Status> status) {
  std::vector<std::string> out;
  for (const SpecRecord& record : registry.specs)
    if (!status || record.status == *status) out.push_back(record.id);
  return out;
}

std::vector<std::string> render_spec_rows(const std::vector<const SpecRecord*>& specs) {
  if (specs.empty()) return {"(no specs)"};
  std::vector<std::string> lines;
  lines.reserve(specs.size());
  for (const SpecRecord* record : specs)
    lines.push_back(
        fmt::format("{}  {:<11}  {}", record->id, name_of(record->status), record->title));
  return lines;
}

StatusCounts count_statuses(const RegistryDocument& registry) {
  StatusCounts counts;
  // Taken from the record list, not summed from the four counters below.
  counts.total = registry.specs.size();
  for (const SpecRecord& record : registry.specs) {
    switch (record.status) {
      case Status::Draft:
        ++counts.draft;
        break;
      case Status::Approved:
        ++counts.approved;
        break;
      case Status::Superseded:
        ++counts.superseded;
        break;
      case Status::Retired:
        ++counts.retired;
        break;
    }
  }
  return counts;
}

Json status_counts_json(const StatusCounts& counts, bool nonzero_only) {
  Json out{{"total", counts.total}};
  for (const StatusRow& row : status_rows(counts))
    if (!nonzero_only || row.count != 0) out[std::string(row.name)] = row.count;
  return out;
}

std::vector<std::string> render_status_counts(const StatusCounts& counts, bool nonzero_only) {
  // Labels padded so that every number starts in column 13.
  std::vector<std::string> lines{fmt::format("{:<12}{}", "total:", counts.total)};
  // The longest label, "superseded:", has 11 characters, so the width of 12 still leaves one space
  // before its number.
  for (const StatusRow& row : status_rows(counts))
    if (!nonzero_only || row.count != 0)
      lines.push_back(fmt::format("{:<12}{}", fmt::format("{}:", row.name), row.count));
  return lines;
}

}  // namespace brackwell
