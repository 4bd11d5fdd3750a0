#pragma once
// Every file of a tree written below a directory, read through git's object
// store rather than the working tree.

#include <filesystem>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// Writes each blob of the tree at its path below export_root, as a plain file
// (modes are not applied; a link becomes a file holding its target). A tree
// without blobs starts no cat-file child and writes nothing.
Result<void> export_tree(const std::filesystem::path& root, std::string_view tree_id,
                         const std::filesystem::path& export_root);

}  // namespace brackwell
