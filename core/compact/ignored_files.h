#pragma once
// A compaction may change only files git can bring back: a file it rewrites,
// moves or removes that git ignores (and does not track) refuses the plan.

#include <filesystem>

#include "core/compact/result.h"
#include "core/support/command_error.h"

namespace brackwell {

// Refused naming the first such file; passes when git cannot answer (the
// root is no repository, which only --plan or --force reaches).
Result<void> refuse_ignored_files(const std::filesystem::path& root,
                                  const CompactionResult& result);

}  // namespace brackwell
