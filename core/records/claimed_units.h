#pragma once
// The units a record claims, and how the lint names them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/spec_record.h"
#include "core/refs/unit_ref.h"

namespace brackwell {

// `establishes`, then the units of the `extends`, `refines`, scoped
// `supersedes`, `coAuthority` and `constrains` items that carry one, each list
// in its order.
std::vector<const UnitRef*> claimed_units(const SpecRecord& record);

// The path of a file or directory unit, the file of a section unit.
std::optional<std::string_view> claimed_path(const UnitRef& unit);

// The path, the id, or "file#anchor".
std::string unit_display_text(const UnitRef& unit);

}  // namespace brackwell
