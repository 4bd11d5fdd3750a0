#pragma once
// Which lines of which files a change touches: `git diff -U0`, completed by
// the name-status listing for the files a text diff does not show.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/git/name_status.h"
#include "core/support/command_error.h"

namespace brackwell {

struct ChangedFile {
  std::string path;
  // Touched line ranges of the new side, 1-based and inclusive, in hunk order.
  std::vector<std::pair<uint64_t, uint64_t>> lines;
  bool deleted = false;
  bool operator==(const ChangedFile&) const = default;
};

// Ordered by path bytewise, one record per path.
using ChangeSet = std::vector<ChangedFile>;

// The diff text of one revision argument (a three-dot range, or a commit
// compared with the working tree).
Result<std::string> run_git_diff_u0(const std::filesystem::path& root, std::string_view spec);

// Reads the "--- ", "+++ " and "@@" lines of a diff; never fails.
ChangeSet parse_unified_diff_files(std::string_view text);

// The path of one header: none for "/dev/null", "a/" or "b/" dropped, a
// C-style quoted name unquoted first.
std::optional<std::string> parse_diff_header_path(std::string_view text);

// Adds the entries' paths that the change set lacks, without ranges, deleted
// when the status is exactly "D"; a path already present keeps its record.
void merge_name_status(ChangeSet& changes, const std::vector<NameStatusEntry>& entries);

// The paths of the deleted records that are also in among.
std::set<std::string> collect_change_paths(const ChangeSet& changes,
                                           const std::set<std::string>& among);

}  // namespace brackwell
