#pragma once
// Help, usage and parser-error texts rendered from the command tree.

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_tree.h"

namespace brackwell {

// The commands from the root down to the one shown.
using CommandPath = std::vector<const Command*>;

// -h shows the short texts, --help the long ones where they exist.
std::string render_help(const CommandPath& path, bool long_form);
std::string render_usage(const CommandPath& path);
// "{program}: {message}", the usage line and a pointer to --help.
std::string render_usage_error(const CommandPath& path, std::string_view message);
// An argument's help text with its default appended, as --help shows it.
std::string arg_help_text(const Arg& arg, bool long_form);

// The options a command accepts: its own, then the globals of the commands above it.
std::vector<const Arg*> options_of(const CommandPath& path);

// How an argument is named in messages: "--spec <ID>", "--json", "<ID>".
std::string display_arg(const Arg& arg);

}  // namespace brackwell
