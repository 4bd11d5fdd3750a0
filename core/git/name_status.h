#pragma once
// Which paths a change touches: `git diff --name-status -z`.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

struct NameStatusEntry {
  std::string status;  // as git printed it ("M", "D", "R100", ...), never validated
  std::string path;    // for a rename or copy, the destination
  bool operator==(const NameStatusEntry&) const = default;
};

// Parses NUL-ended status and path fields, in git's order; a status without
// a path fails with io "git diff --name-status: status \"{}\" with no path".
Result<std::vector<NameStatusEntry>> parse_name_status(std::string_view output);

// The listing of the change that args name (revisions only; no paths).
Result<std::vector<NameStatusEntry>> run_git_name_status(const std::filesystem::path& root,
                                                         const std::vector<std::string>& args);

// The paths changed between a and b, in git's order, neither sorted nor deduplicated.
Result<std::vector<std::string>> list_changed_paths(const std::filesystem::path& root,
                                                    std::string_view a, std::string_view b);

// The paths of the entries whose status is exactly "D".
std::set<std::string> collect_entry_paths(const std::vector<NameStatusEntry>& entries);

}  // namespace brackwell
