#pragma once
// The programs whose man pages and completions the build makes.

#include <vector>

#include "cli/command_tree.h"

namespace brackwell::docgen {

std::vector<Command> documented_programs();

}  // namespace brackwell::docgen
