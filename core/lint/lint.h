#pragma once
// The corpus lint: eighteen rules over the freshly compiled records, the
// configuration, the working tree and the committed codebase index.

#include <filesystem>
#include <vector>

#include "core/config/config.h"
#include "core/lint/lint_context.h"
#include "core/lint/lint_index.h"
#include "core/support/command_error.h"
#include "core/support/violation.h"
#include "core/support/worker_pool.h"

namespace brackwell {

// Every finding in the order the passes produce it (attestations hash that
// order). The only error is the compiler's; nothing is written. The specs
// are compiled and linted on `workers` threads (0: one per core), with the
// same findings in the same order.
Result<std::vector<Violation>> run_lint_rules(const std::filesystem::path& root,
                                              const Config& config, size_t workers = 0);

// Every pass over records already compiled, in the order above; a null
// `index` silences the rules that read the committed index (L-008, L-012).
std::vector<Violation> lint_compiled_records(const LintContext& context, const LintIndex* index,
                                             WorkerPool& pool);

}  // namespace brackwell
