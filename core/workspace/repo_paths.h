#pragma once
// The repository-relative form of a path: its components below the root
// joined with "/", the empty text for the root itself.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/portable_path.h"  // stays_in_repository

namespace brackwell {

// Repeated separators collapse, a trailing separator is dropped, "." is kept
// only at the very start; the root is "/". Bytes that are not UTF-8 become
// U+FFFD.
std::vector<std::string> collect_path_components(const std::filesystem::path& path);

// The components after `root` when the path begins with it (component by
// component), else every component of the path; joined with "/". A path
// outside the root keeps its leading "/" component: /other/x gives //other/x.
std::string to_repo_relative(const std::filesystem::path& root, const std::filesystem::path& path);

// True when a component of the path, made relative to the root as above,
// equals one of the names exactly; the last component counts too.
bool has_excluded_component(const std::filesystem::path& root, const std::filesystem::path& path,
                            const std::vector<std::string>& names);

// Path text from outside (a list file, git) in the relative form: Unicode
// white space trimmed, '\\' turned into '/', one leading "./" dropped.
std::string normalize_path_text(std::string_view text);

// Component by component: path is dir or lies below it. Neither is resolved.
bool is_within_directory(const std::filesystem::path& dir, const std::filesystem::path& path);

// Both in the relative form. An empty dir or "." holds every path; otherwise
// the path must continue dir with '/'. Trailing '/' of dir are ignored.
bool is_path_within(std::string_view dir, std::string_view path);

}  // namespace brackwell
