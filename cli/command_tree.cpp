/*
 * Builds argument descriptions and searches a command tree for them. Options and positionals start
 * from one helper that derives the dashed long name from the id. The lookups scan one command's
 * direct children or arguments in order, return the first match, and give null when nothing
 * matches.
 */
#include "cli/command_tree.h"

#include <algorithm>

namespace brackwell {
namespace {

std::string long_name_of(std::string_view id) {
  std::string name(id);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

Arg option_of(std::string id, std::string value_name, ValueType type, std::string help) {
  Arg arg;
  // Must run before the next line moves id away, or the name would come from a moved-from string.
  // An id of map_out gives map-out.
  arg.long_name = long_name_of(id);
  arg.id = std::move(id);
  arg.value_name = std::move(value_name);
  arg.type = type;
  arg.help = std::move(help);
  return arg;
}

}  // namespace

// The result points into this command's own vector, so it dangles once the command is destroyed or
// the vector reallocates.
const Command* Command::find_subcommand(std::string_view sub_name) const {
  for (const Command& sub : subcommands) {
    if (sub.name == sub_name) return &sub;
  }
  return nullptr;
}

const Arg* Command::find_option(std::string_view long_option) const {
  for (const Arg& arg : args) {
    // Positionals are skipped so that an empty search name cannot match their empty long_name.
    if (!arg.is_positional() && arg.long_name == long_option) return &arg;
  }
  return nullptr;
}

const Arg* Command::find_arg(std::string_view arg_id) const {
  for (const Arg& arg : args) {
    if (arg.id == arg_id) return &arg;
  }
  return nullptr;
}

Command subcommand(std::string name, std::string about, std::vector<Arg> args) {
  Command command;
  command.name = std::move(name);
  command.about = std::move(about);
  command.args = std::move(args);
  return command;
}

Arg flag(std::string id, std::string help) {
  return option_of(std::move(id), {}, ValueType::Flag, std::move(help));
}

Arg text_option(std::string id, std::string value_name, std::string help) {
  return option_of(std::move(id), std::move(value_name), ValueType::Text, std::move(help));
}

Arg path_option(std::string id, std::string value_name, std::string help) {
  return option_of(std::move(id), std::move(value_name), ValueType::Path, std::move(help));
}

Arg revision_option(std::string id, std::string value_name, std::string help) {
  Arg arg = text_option(std::move(id), std::move(value_name), std::move(help));
  arg.names_revision = true;
  return arg;
}

Arg text_positional(std::string id, std::string value_name, std::string help) {
  Arg arg = option_of(std::move(id), std::move(value_name), ValueType::Text, std::move(help));
  // Clearing long_name is what makes this a positional, since is_positional() tests nothing else.
  arg.long_name.clear();
  return arg;
}

}  // namespace brackwell
