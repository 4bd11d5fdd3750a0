#pragma once
// Where the derived tree lies in a repository.

#include <filesystem>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// <root>/<derived_dir>. A derived_dir that names the root itself ("", ".",
// "./.") is refused as a config error: the writers prune below the derived
// directory and would prune the repository's own files.
Result<std::filesystem::path> derived_dir_path(const std::filesystem::path& root,
                                               std::string_view derived_dir);

}  // namespace brackwell
