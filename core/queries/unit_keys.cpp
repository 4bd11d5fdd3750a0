/*
 * Formats the planned units among a record's claims as keys and bundles them with its id and
 * title, giving nothing instead of an empty bundle.
 */
#include "core/queries/unit_keys.h"

#include "core/records/claimed_units.h"

namespace brackwell {

std::vector<std::string> collect_unit_keys(const SpecRecord& record) {
  std::vector<std::string> keys;
  for (const UnitRef* unit : claimed_units(record))
    if (unit->planned) keys.push_back(format_unit_ref(*unit));
  return keys;
}

std::optional<PlannedUnits> spec_unit_keys(const SpecRecord& record) {
  std::vector<std::string> keys = collect_unit_keys(record);
  if (keys.empty()) return std::nullopt;
  return PlannedUnits{record.id, record.title, std::move(keys)};
}

}  // namespace brackwell
