#pragma once
// Whether the working tree and the index match HEAD.

#include <filesystem>

#include "core/support/command_error.h"

namespace brackwell {

// Nothing when `git status` lists nothing (ignored files aside; untracked
// ones count); refused "dirty-tree: working tree or index is not clean"
// otherwise; io when git cannot answer.
Result<void> require_clean_worktree(const std::filesystem::path& root);

}  // namespace brackwell
