#pragma once
// Making a violation, and reading one back from the `localViolations` of a
// committed registry shard. The written form is violation_to_json
// (core/support/violation.h), the one writer of every place a violation is
// printed.

#include <string>
#include <string_view>
#include <vector>

#include "core/records/enums.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"
#include "core/support/violation.h"

namespace brackwell {

// No path, no owners.
Violation new_violation(std::string_view code, Severity severity, std::string message);

// Unknown keys skipped; `code`, `severity`, `message` required; `path` null
// or absent: none; `owners` absent: empty.
ReadStatus read_value(ValueReader& r, Violation& out);

Json violation_list_to_json(const std::vector<Violation>& violations);

}  // namespace brackwell
