#pragma once
// Errors about the files of a tree written out below a temporary directory
// (an export, a revision's tree), reworded to name each file by its path in
// the repository: the reader of the message knows that path, never the copy.

#include <filesystem>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// Every spelling of tree_root in the message (as given and resolved) cut
// away, so that `{root}/a/b` reads `a/b` and `{root}` itself reads `.`.
CommandError in_repository_terms(const std::filesystem::path& tree_root, const CommandError& error);

// The same, and when the message named the tree, it says which revision
// the file is of: "{revision}: {message}".
CommandError in_revision_terms(const std::filesystem::path& tree_root, std::string_view revision,
                               const CommandError& error);

}  // namespace brackwell
