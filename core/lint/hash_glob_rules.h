#pragma once
// L-010: hash globs that can only ever match directories.

#include <vector>

#include "core/config/config.h"
#include "core/support/violation.h"

namespace brackwell {

// `[index] extra_hashed_inputs` in list order, then `[index.slices]` by name.
void lint_directory_only_globs(const Config& config, std::vector<Violation>& findings);

}  // namespace brackwell
