#pragma once
// Asking git which paths and lines a change touches.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/name_status.h"
#include "core/support/command_error.h"

namespace brackwell {

// The diff text of one revision argument (a three-dot range, or a commit
// compared with the working tree), for parse_unified_diff_files.
Result<std::string> run_git_diff_u0(const std::filesystem::path& root, std::string_view spec);

// The listing of the change that args name (revisions only; no paths).
Result<std::vector<NameStatusEntry>> run_git_name_status(const std::filesystem::path& root,
                                                         const std::vector<std::string>& args);

// The paths changed between a and b, in git's order, neither sorted nor deduplicated.
Result<std::vector<std::string>> list_changed_paths(const std::filesystem::path& root,
                                                    std::string_view a, std::string_view b);

}  // namespace brackwell
