#pragma once
// What a directory holds, for comparing a tree before and after a run.

#include <filesystem>
#include <map>
#include <string>

namespace brackwell::testing {

// Every entry below `dir` by its relative path: a directory as "name/", a
// link as "-> target", a file with its bytes. Empty when `dir` is missing.
std::map<std::string, std::string> tree_listing(const std::filesystem::path& dir);

}  // namespace brackwell::testing
