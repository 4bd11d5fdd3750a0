#include "core/git/worktree_status.h"

#include <fmt/format.h>

#include "core/git/git_command.h"

namespace brackwell {

Result<void> require_clean_worktree(const std::filesystem::path& root) {
  auto run = run_git(root, {"status", "--porcelain=v1", "--untracked-files=normal"});
  if (!run) return fail(git_spawn_error("status", run.error()));
  if (!run->success())
    return fail(CommandError::io(fmt::format("git status exited {}", exit_code_text(*run))));
  if (!run->out.empty())
    return fail(CommandError::refused("dirty-tree: working tree or index is not clean"));
  return {};
}

}  // namespace brackwell
