/*
 * Reads git's view of the working tree, either to refuse when it lists any change or to return the
 * changes as parsed entries.
 */
#include "core/git/worktree_status.h"

#include <fmt/format.h>

#include "core/git/clean_tree.h"
#include "core/git/git_command.h"

namespace brackwell {

Result<void> require_clean_worktree(const std::filesystem::path& root) {
  auto run = read_tree_changes(root);
  if (!run) return fail(git_spawn_error("status", run.error()));
  // Checked before the listing: a git that failed may have printed nothing, which would otherwise
  // pass for a clean tree.
  if (!run->status.success())
    return fail(CommandError::io(fmt::format("git status exited {}", exit_code_text(run->status))));
  if (!run->listing.empty())
    return fail(CommandError::refused("dirty-tree: working tree or index is not clean"));
  return {};
}

Result<std::vector<NameStatusEntry>> list_worktree_status(const std::filesystem::path& root) {
  auto run = run_git(root, {"-c", "core.quotepath=false", "status", "--porcelain=v1", "-z",
                            "--untracked-files=all", "--ignored=matching"});
  if (!run) return fail(git_spawn_error("status", run.error()));
  if (!run->success())
    return fail(CommandError::io(fmt::format("git status exited {}", exit_code_text(*run))));
  std::vector<NameStatusEntry> entries;
  // Entries read before a parse failure go with the local vector, so a caller gets the whole list
  // or an error.
  if (ReadStatus read = parse_porcelain_status(run->out, entries); !read)
    return fail(CommandError::io(read.message()));
  return entries;
}

}  // namespace brackwell
