#pragma once
// Whether the working tree and the index match HEAD.

#include <filesystem>
#include <vector>

#include "core/git/name_status.h"

#include "core/support/command_error.h"

namespace brackwell {

// Nothing when `git status` lists nothing (ignored files aside; untracked
// ones count); refused "dirty-tree: working tree or index is not clean"
// otherwise; io when git cannot answer.
Result<void> require_clean_worktree(const std::filesystem::path& root);

// Every entry `git status` gives, untracked files one by one and ignored
// ones as the patterns match them ("!!"; an ignored directory as itself).
Result<std::vector<NameStatusEntry>> list_worktree_status(const std::filesystem::path& root);

}  // namespace brackwell
