#pragma once
// Every command path of a tree, root first, in the order --help lists them.

#include <string>
#include <vector>

#include "cli/help.h"

namespace brackwell::docgen {

std::vector<CommandPath> all_command_paths(const Command& root);

// "brackwell index coverage" as a page name: "brackwell-index-coverage".
std::string page_name(const CommandPath& path);

}  // namespace brackwell::docgen
