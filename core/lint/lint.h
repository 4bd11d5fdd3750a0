#pragma once
// The corpus lint: eighteen rules over the freshly compiled records, the
// configuration, the working tree and the committed codebase index.

#include <filesystem>
#include <vector>

#include "core/config/config.h"
#include "core/support/command_error.h"
#include "core/support/violation.h"

namespace brackwell {

// Every finding in the order the passes produce it (attestations hash that
// order). The only error is the compiler's; nothing is written.
Result<std::vector<Violation>> run_lint_rules(const std::filesystem::path& root,
                                              const Config& config);

}  // namespace brackwell
