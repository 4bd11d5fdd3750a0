#pragma once
// A `couple --json` run as the couple tests compare it.

#include <string>

#include "tests/support/e2e.h"

namespace brackwell::testing {

// "pass" on exit 0, one "path [owners]" line per violation on exit 1, the
// exit code and the output otherwise.
std::string describe_couple_verdict(const CliOutput& out);

}  // namespace brackwell::testing
