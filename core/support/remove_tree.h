#pragma once
// Removing a directory and everything below it without following links.

#include <filesystem>
#include <string>

namespace brackwell {

// Removes path and everything below it; a link is removed, never entered.
// False when something could not be removed; true for a path that is gone.
bool remove_tree(const std::filesystem::path& path);

// The same for the directory `name` of the one open at parent_fd, whose
// entries are removed through dir_fd (that directory, open and checked by
// the caller), so that nothing swapped in under the name is entered.
bool remove_tree_at(int parent_fd, const std::string& name, int dir_fd);

}  // namespace brackwell
