#pragma once
// The read sub-verbs of `index`: render, orphans, diagnostics, owner and
// coverage, each over the committed index.

#include <filesystem>

#include "cli/cli.h"
#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell {

// Any sub-verb but `check`.
RunResult run_index_report(const std::filesystem::path& root, const Config& config,
                           const IndexVerb& verb);

}  // namespace brackwell
