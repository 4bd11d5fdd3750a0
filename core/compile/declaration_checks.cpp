/*
 * Runs the checks of one spec's declarations in a fixed sequence over one shared list, so findings
 * keep call order and earlier entries in the list stay ahead of them.
 */
#include "core/compile/declaration_checks.h"

namespace brackwell {

void check_declarations(const DeclaringSpec& spec, const Frontmatter& fm,
                        std::vector<Violation>& out) {
  check_obligations(spec, fm.obligations, out);
  check_impacts_and_conflicts(spec, fm.obligations, fm.impacts, fm.conflicts, out);
  check_interface_references(spec, fm.interface_references, out);
  check_intent(spec, fm.intent, out);
  check_moves(spec, fm.moves, out);
  check_relocations(spec, fm.relocates, out);
  check_trace_declarations(spec, fm.traceability, fm.interface_references, out);
}

}  // namespace brackwell
