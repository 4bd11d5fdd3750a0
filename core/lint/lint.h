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
// order). The only error is the compiler's; nothing is written. The specs
// are compiled and linted on `workers` threads (0: one per core), with the
// same findings in the same order.
Result<std::vector<Violation>> run_lint_rules(const std::filesystem::path& root,
                                              const Config& config, size_t workers = 0);

}  // namespace brackwell
