#pragma once
// The identity key of a trace target, shared by the corpus checks and the
// traceability query, and the V-044 finding of a trace declaration.

#include <string>
#include <string_view>

#include "core/refs/trace_target.h"
#include "core/support/command_error.h"
#include "core/support/violation.h"

namespace brackwell {

// "unit:{spec}:{unit}", "test:{...}", "invariant:{ref}", "documentation:{...}"
// or "interface:{role}:..."; the JSON parts are compact with members bytewise.
Result<std::string> trace_target_identity(const TraceTarget& target, std::string_view declaring_id);

// V-044, on the spec's path.
Violation traceability_violation(std::string message, std::string_view spec_path);

}  // namespace brackwell
