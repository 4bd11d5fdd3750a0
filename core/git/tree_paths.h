#pragma once
// Every path of a revision's tree, as git lists it.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// `git ls-tree -r --name-only --full-tree -z` of the revision, decoded
// (invalid UTF-8 replaced); io "spawn git ls-tree: {}" or
// "git ls-tree {rev} exited {}: {}".
Result<std::set<std::string>> list_tree_paths(const std::filesystem::path& root,
                                              std::string_view revision);

}  // namespace brackwell
