/*
 * Runs git ls-tree once and turns its whole output into a sorted set of path strings, telling a
 * git that could not be run from one that exited with failure.
 */
#include "core/git/tree_paths.h"

#include <fmt/format.h>

#include "core/git/git_command.h"
#include "core/support/text.h"

namespace brackwell {

Result<std::set<std::string>> list_tree_paths(const std::filesystem::path& root,
                                              std::string_view revision) {
  auto run = run_git(root, {"-c", "core.quotepath=false", "ls-tree", "-r", "--name-only",
                            "--full-tree", "-z", "--end-of-options", std::string(revision)});
  if (!run) return fail(git_spawn_error("ls-tree", run.error()));
  if (!run->success()) {
    return fail(CommandError::io(fmt::format("git ls-tree {} exited {}: {}", revision,
                                             exit_code_text(*run), trimmed_stderr(*run))));
  }
  // Paths that differ only in invalid bytes can decode to the same text and then become one entry
  // in the set.
  std::vector<std::string> pieces = collect_split_entries(decode_utf8_lossy(run->out), '\0');
  return std::set<std::string>(std::make_move_iterator(pieces.begin()),
                               std::make_move_iterator(pieces.end()));
}

}  // namespace brackwell
