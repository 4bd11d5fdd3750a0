#pragma once
// The runnable verb paths of the live command tree, for the catalog.

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_tree.h"

namespace brackwell {

struct VerbPath {
  std::string path;                     // command words after the program name
  std::vector<std::string> long_names;  // argument order, no dashes, positionals left out
};

// Every runnable verb in tree order: a group that requires a sub-verb is not
// itself listed; the `help` pseudo-command and the `help` and `repo`
// options never appear.
std::vector<VerbPath> walk_verb_paths(const Command& root);

// Whether the command is a group that cannot run without a sub-verb.
bool requires_subverb(const Command& command);

// The command named by the words below the root ("registry show"), or null.
const Command* find_command(const Command& root, std::string_view path);

}  // namespace brackwell
