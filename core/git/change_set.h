#pragma once
// Which lines of which files a change touches: the files and hunks of a
// `git diff -U0`, completed by the name-status listing for the files a text
// diff does not show. Free of std::expected so that the fuzz build compiles it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/git/name_status.h"

namespace brackwell {

struct ChangedFile {
  std::string path;
  // Touched line ranges of the new side, 1-based and inclusive, in hunk
  // order; a pure deletion gives the one line that now follows it.
  std::vector<std::pair<uint64_t, uint64_t>> lines;
  bool deleted = false;
  // Touched line ranges of the old side, in hunk order: a removal touches
  // the removed lines, and an insertion after old line k touches k and k + 1,
  // so that what the change does to the old file's spans is seen there.
  std::vector<std::pair<uint64_t, uint64_t>> old_lines;
  // Either side of the path is a submodule's commit.
  bool gitlink = false;
  // Of each range of `lines`, the lines the hunk itself wrote: a replaced
  // line touches the line after it too, and wrote only itself. A pure
  // deletion keeps its one line.
  std::vector<std::pair<uint64_t, uint64_t>> written;
  bool operator==(const ChangedFile&) const = default;
};

// Ordered by path bytewise, one record per path.
using ChangeSet = std::vector<ChangedFile>;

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
