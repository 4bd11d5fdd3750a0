#pragma once
// Removing a directory and everything below it without following links.

#include <filesystem>

namespace brackwell {

// Removes path and everything below it; a link is removed, never entered.
// False when something could not be removed; true for a path that is gone.
bool remove_tree(const std::filesystem::path& path);

}  // namespace brackwell
