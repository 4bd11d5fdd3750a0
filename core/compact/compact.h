#pragma once
// The compaction: the plan checked against the corpus, the id map, and the
// rewrite of every scanned file, all in memory. Only the verb writes.

#include <filesystem>

#include "core/compact/plan.h"
#include "core/compact/result.h"
#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell {

Result<CompactionResult> compact_corpus(const Config& config, const std::filesystem::path& root,
                                        const CompactPlan& plan);

}  // namespace brackwell
