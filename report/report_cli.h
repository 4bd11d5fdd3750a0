#pragma once
// The companion program's command tree and entry: `brackwell-report html`
// and `brackwell-report sarif`, parsed by the same parser as `brackwell`.

#include <string>

#include "cli/command_tree.h"
#include "core/support/command_error.h"

namespace brackwell::report {

// A fresh, identical tree on every call; no side effects.
Command build_report_command();

// The process's main function: argument vector in, exit status out.
int run_report_cli(int argc, char** argv);

// "brackwell-report: " and the error's display text, control characters
// escaped line by line.
std::string render_report_error(const CommandError& error);

}  // namespace brackwell::report
