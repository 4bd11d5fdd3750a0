#pragma once
// Making the snapshot verdicts from the compiled corpus, the freshly
// computed codebase index and the lint findings of one run.

#include <filesystem>
#include <vector>

#include "core/attest/snapshot_verdicts.h"
#include "core/compile/compiler.h"
#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"
#include "core/support/violation.h"

namespace brackwell {

// Fails only when the findings cannot be written as JSON.
Result<SnapshotVerdicts> build_snapshot_verdicts(const Config& config,
                                                 const std::filesystem::path& root,
                                                 const CompiledCorpus& corpus,
                                                 const CodebaseIndex& index,
                                                 const std::vector<Violation>& findings);

}  // namespace brackwell
