#pragma once
// The one question "is the working tree clean?", asked so that no setting of
// the user's hides a change: untracked files are listed whatever
// `status.showUntrackedFiles` says, configuration passed through the
// environment (GIT_CONFIG_PARAMETERS, GIT_CONFIG_COUNT) is dropped, the file
// system monitor is not trusted, and entries marked assume-unchanged or
// skip-worktree are compared with the index by content.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/support/process.h"

namespace brackwell {

struct TreeChanges {
  // The `git status` run; when it did not succeed, `listing` is empty and
  // the caller reports the run.
  ProcessResult status;
  // One line per change, porcelain v1 style, trimmed: git's own lines, then
  // " M path" or " D path" for each marked entry that differs. Empty: clean.
  std::string listing;
};

// Fails (the reason) only when git cannot be started.
ProcessOutcome<TreeChanges> read_tree_changes(const std::filesystem::path& root);

// The repository-relative paths among `paths` that git ignores and does not
// track, in the order given: files `git checkout` cannot bring back.
// Nothing when git cannot answer (no repository). With `tracked` (the
// index's paths, sorted), git is asked only when some path is not among
// them, and not at all when every one is.
std::optional<std::vector<std::string>> find_ignored_untracked(
    const std::filesystem::path& root, const std::vector<std::string>& paths,
    const std::vector<std::string>* tracked = nullptr);

// The index's paths, repository-relative, each once and sorted bytewise,
// and among them the gitlinks (submodules).
struct IndexPaths {
  std::vector<std::string> tracked;
  std::vector<std::string> gitlinks;
};
// Nothing when git cannot answer.
std::optional<IndexPaths> list_index_paths(const std::filesystem::path& root);

}  // namespace brackwell
