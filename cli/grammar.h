#pragma once
// The command-line grammar: the root command with its seventeen verbs.

#include "cli/command_tree.h"

namespace brackwell {

// A fresh, identical tree on every call; no side effects.
Command build_cli_command();

}  // namespace brackwell
