/*
 * Lists the command paths that can be run and finds a command again from such a path. Both
 * directions join command words with single spaces, so a listed path can be passed to
 * find_command.
 */
#include "cli/verb_paths.h"

namespace brackwell {
namespace {

std::vector<std::string> collect_long_names(const Command& command) {
  std::vector<std::string> names;
  for (const Arg& arg : command.args) {
    if (arg.is_positional() || arg.long_name == "help" || arg.long_name == "repo") continue;
    names.push_back(arg.long_name);
  }
  return names;
}

// words is one buffer shared by the whole recursion; cutting it back to mark keeps a sibling from
// inheriting this command's name.
void walk(const Command& command, std::string& words, std::vector<VerbPath>& out) {
  if (command.name == kHelpSubcommand) return;
  size_t mark = words.size();
  if (!words.empty()) words += ' ';
  words += command.name;
  if (!requires_subverb(command)) out.push_back({words, collect_long_names(command)});
  for (const Command& sub : command.subcommands) walk(sub, words, out);
  words.resize(mark);
}

}  // namespace

bool requires_subverb(const Command& command) {
  if (!command.subcommand_required) return false;
  for (const Command& sub : command.subcommands) {
    // A group whose only child is the help command does not count as requiring a sub-verb, so it
    // is listed.
    if (sub.name != kHelpSubcommand) return true;
  }
  return false;
}

std::vector<VerbPath> walk_verb_paths(const Command& root) {
  std::vector<VerbPath> out;
  std::string words;
  for (const Command& verb : root.subcommands) walk(verb, words, out);
  return out;
}

// "registry show" is looked up as "registry", then "show" below it. An empty path gives the root.
const Command* find_command(const Command& root, std::string_view path) {
  const Command* command = &root;
  while (!path.empty()) {
    size_t space = path.find(' ');
    command = command->find_subcommand(path.substr(0, space));
    if (!command) return nullptr;
    path = space == std::string_view::npos ? std::string_view() : path.substr(space + 1);
  }
  return command;
}

}  // namespace brackwell
