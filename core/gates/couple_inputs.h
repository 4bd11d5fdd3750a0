#pragma once
// What the couple gate gathers before it judges: the change set (from git,
// with the working tree when asked, or from a path list), the waiver
// inputs, and the texts the dependency-only auto-waiver compares.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/gates/waivers.h"
#include "core/git/change_set.h"
#include "core/support/command_error.h"

namespace brackwell {

struct CoupleChanges {
  ChangeSet changes;
  std::set<std::string> worktree_deletions;  // only under include_uncommitted
  bool from_git = true;
};

// The three-dot range base...head. A failed range diff is a history error.
Result<CoupleChanges> read_git_changes(const std::filesystem::path& root, std::string_view base,
                                       std::string_view head);

// The working tree against the merge base, one diff with one numbering of
// each side; head must name HEAD. A path deleted in the working tree that
// HEAD still holds is a working-tree deletion.
Result<CoupleChanges> read_worktree_changes(const std::filesystem::path& root,
                                            std::string_view merge_base, std::string_view head);

// One whole-file change per non-blank line, in file order, repeats kept.
Result<CoupleChanges> read_paths_list_changes(const std::filesystem::path& file);

// The `--pr-body` file, else $BRACKWELL_PR_BODY (empty when unset or not
// UTF-8). A text over 1 MiB is refused unread, an io error naming where it
// came from, its size and the limit.
Result<std::string> read_pr_body(const std::optional<std::filesystem::path>& file);

// `ID=N` values, split at the last '='; a later value for an id wins.
Result<std::map<std::string, uint64_t>> parse_waiver_uses(const std::vector<std::string>& values);

// The Since texts git may be asked about, bytewise and each once.
std::set<std::string> collect_since_commits(const std::vector<Waiver>& waivers);

// For each commit, whether it is an ancestor of head, with a fixed number of
// git children however many there are; no entry for a name git does not
// know. A git failure is an io error: the change has not been judged.
Result<std::map<std::string, bool>> ask_ancestry(const std::filesystem::path& root,
                                                 const std::set<std::string>& commits,
                                                 std::string_view head);

// A working-tree file's text; nothing when it is missing, not a regular
// file, not UTF-8, or reached through a link.
std::optional<std::string> read_worktree_text(const std::filesystem::path& root,
                                              std::string_view path);

}  // namespace brackwell
