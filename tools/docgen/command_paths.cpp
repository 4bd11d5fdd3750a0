/*
 * Flattens a command tree into root-to-command paths, parents before their children, and joins a
 * path's names with hyphens.
 */
#include "tools/docgen/command_paths.h"

namespace brackwell::docgen {
namespace {

void collect_paths(CommandPath& path, std::vector<CommandPath>& out) {
  out.push_back(path);
  for (const Command& sub : path.back()->subcommands) {
    // One path is shared by the whole recursion, so each push needs its pop before the next
    // sibling.
    path.push_back(&sub);
    collect_paths(path, out);
    path.pop_back();
  }
}

}  // namespace

std::vector<CommandPath> all_command_paths(const Command& root) {
  std::vector<CommandPath> out;
  CommandPath path{&root};
  collect_paths(path, out);
  return out;
}

std::string page_name(const CommandPath& path) {
  std::string name;
  for (const Command* command : path) {
    if (!name.empty()) name += '-';
    name += command->name;
  }
  return name;
}

}  // namespace brackwell::docgen
