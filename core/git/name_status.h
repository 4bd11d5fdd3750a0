#pragma once
// The name-status listing of a change (`git diff --name-status -z`), read
// without std::expected so that the fuzz build compiles it.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/read_status.h"

namespace brackwell {

struct NameStatusEntry {
  std::string status;  // as git printed it ("M", "D", "R100", ...), never validated
  std::string path;    // for a rename or copy, the destination
  bool operator==(const NameStatusEntry&) const = default;
};

// Appends the entries of NUL-ended status and path fields, in git's order; a
// status without a path fails with "git diff --name-status: status \"{}\" with no path".
ReadStatus parse_name_status(std::string_view output, std::vector<NameStatusEntry>& entries);

// The entries of `git status --porcelain=v1 -z`: the two status letters and
// the path (for a rename, the destination; its source field is skipped).
// A field shorter than "XY P" fails with "git status: entry \"{}\" has no path".
ReadStatus parse_porcelain_status(std::string_view output, std::vector<NameStatusEntry>& entries);

// The paths of the entries whose status is exactly "D".
std::set<std::string> collect_entry_paths(const std::vector<NameStatusEntry>& entries);

}  // namespace brackwell
