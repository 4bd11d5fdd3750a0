#pragma once
// A revision's tree written to a directory through a private index, so that
// the user's index and working tree are never read or changed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

// git with GIT_INDEX_FILE naming index_file; fails with io
// "git {first argument} exited {}: {}" or "spawn git {first argument}: {}".
Result<void> run_git_with_index(const std::filesystem::path& root,
                                const std::filesystem::path& index_file,
                                const std::vector<std::string>& args);

// Reads rev's tree into index_file (created when missing) and checks every
// entry out below destination.
Result<void> materialise_tree(const std::filesystem::path& root,
                              const std::filesystem::path& index_file, std::string_view rev,
                              const std::filesystem::path& destination);

}  // namespace brackwell
