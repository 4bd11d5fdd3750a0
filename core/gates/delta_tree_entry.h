#pragma once
// One entry of a revision's tree written to disk, read back as git holds
// it: a file's bytes, a link's target text. The path is walked one
// component at a time and no link is followed, so an entry cannot make the
// reader leave the tree.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// Nothing for a missing entry, a directory, an entry below something that
// is not a directory (a file or a link at a parent) and a path with a "."
// or ".." component; otherwise io
// "stat {}: {}", "read link {}: {}" or "read {}: {}" with the joined path.
Result<std::optional<std::string>> read_tree_entry(const std::filesystem::path& root,
                                                   std::string_view relative);

}  // namespace brackwell
