#pragma once
// Shell completion scripts made from the command tree: for each command path
// the sub-verbs and options its --help lists, and after an option that takes
// a path, file names.

#include <string>

#include "cli/command_tree.h"

namespace brackwell::docgen {

std::string render_bash_completion(const Command& root);
std::string render_zsh_completion(const Command& root);

}  // namespace brackwell::docgen
