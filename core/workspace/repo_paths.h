#pragma once
// The repository-relative form of a path: its components below the root
// joined with "/", the empty text for the root itself.

#include <filesystem>
#include <string>
#include <vector>

namespace brackwell {

// Repeated separators collapse, a trailing separator is dropped, "." is kept
// only at the very start; the root is "/". Bytes that are not UTF-8 become
// U+FFFD.
std::vector<std::string> collect_path_components(const std::filesystem::path& path);

// The components after `root` when the path begins with it (component by
// component), else every component of the path; joined with "/". A path
// outside the root keeps its leading "/" component: /other/x gives //other/x.
std::string to_repo_relative(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace brackwell
