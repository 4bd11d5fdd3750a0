#pragma once

#include <optional>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// The process's main function: argument vector in, exit status out.
int run_cli(int argc, char** argv);

// How the run reports a runner's failure: an error verdict under the
// operation name, or the failure line (and one line per violation) on stderr.
void report_run_failure(std::optional<std::string_view> operation, const CommandError& error);

}  // namespace brackwell
