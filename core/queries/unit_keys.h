#pragma once
// The keys of a spec's planned units ("file:{}", "section:{}#{}", ...; the
// text of format_unit_ref), for the work plan and the coverage report.

#include <optional>
#include <string>
#include <vector>

#include "core/records/spec_record.h"

namespace brackwell {

struct PlannedUnits {
  std::string id;
  std::string title;
  std::vector<std::string> keys;  // never empty
  bool operator==(const PlannedUnits&) const = default;
};

// The planned units of the record's claims, in claim order (establishes,
// extends, refines, scoped supersedes, coAuthority, constrains), repeats
// kept; `references` and the other lists are no claims.
std::vector<std::string> collect_unit_keys(const SpecRecord& record);

// Nothing when the record has no planned unit.
std::optional<PlannedUnits> spec_unit_keys(const SpecRecord& record);

}  // namespace brackwell
