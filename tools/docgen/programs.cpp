/*
 * Returns freshly built command trees by value; paths pointing into them last only while the
 * vector does.
 */
#include "tools/docgen/programs.h"

#include "cli/grammar.h"
#include "report/report_cli.h"

namespace brackwell::docgen {

std::vector<Command> documented_programs() {
  std::vector<Command> programs;
  programs.push_back(build_cli_command());
  programs.push_back(report::build_report_command());
  return programs;
}

}  // namespace brackwell::docgen
