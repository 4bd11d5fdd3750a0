#include "tools/docgen/programs.h"

#include "cli/grammar.h"

namespace brackwell::docgen {

std::vector<Command> documented_programs() {
  std::vector<Command> programs;
  programs.push_back(build_cli_command());
  return programs;
}

}  // namespace brackwell::docgen
