#pragma once
// Reading the scope documents named on one command line: a file path as
// given (against the current directory), or "-" for standard input, which
// one run may read only once.

#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// `stdin_taken` is the run's, shared by all its reads.
Result<std::string> read_scope_inputs(std::string_view argument, bool& stdin_taken);

}  // namespace brackwell
