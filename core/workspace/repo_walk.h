#pragma once
// Listing the files of a repository in the relative form, without following
// links: a link is listed as a file and never entered.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace brackwell {

// Adds every file below dir (a link of any kind counts as a file) to files.
// Skipped with everything below: the top-level .git, the state and derived
// directories, and any path with a component in `[index]
// resolver_exclusions`. Unreadable directories and entries drop out.
void walk_repo_files(const Config& config, const std::filesystem::path& root,
                     const std::filesystem::path& dir, std::set<std::string>& files);

// walk_repo_files from the root into a fresh set.
std::set<std::string> list_repo_files(const Config& config, const std::filesystem::path& root);

// For each pattern in order, the matches of glob_sorted_paths (root,
// pattern) that are regular files (links followed), in the relative form.
std::vector<std::string> collect_existing_relative_paths(const std::filesystem::path& root,
                                                         const std::vector<std::string>& patterns);

}  // namespace brackwell
