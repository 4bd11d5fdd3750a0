#pragma once
// BRACKWELL_VERIFY_STACK: the ids of the specs whose verification is running,
// joined by ",", handed to every declared command so that a command which
// runs `verify` again cannot recurse into a spec already on the stack.

#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

inline constexpr std::string_view kVerifyStackVariable = "BRACKWELL_VERIFY_STACK";

// The non-empty entries of the variable's value, in order; empty when it is
// unset or not UTF-8.
std::vector<std::string> read_verify_stack();

// The stack the children of a run for spec_id see, or the R-001 refusal
// (a validation error) when spec_id is already on it. specs_dir is the
// configured specs directory, as written, for the violation's path.
Result<std::string> enter_verify_stack(const std::vector<std::string>& stack,
                                       std::string_view spec_id, std::string_view specs_dir);

}  // namespace brackwell
