/*
 * Prints the delta report for a base and a head, as a JSON verdict or as text. The findings do not
 * affect the exit code: once the report is printed, it is 0.
 */
#include "cli/runners.h"
#include "core/gates/delta_gate.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {

RunResult run_delta_command(const std::filesystem::path& root, const std::string& base,
                            const std::string& head, bool json) {
  auto report = run_delta_gate(root, base, head);
  if (!report) return fail(std::move(report.error()));
  if (json) {
    auto printed = print_verdict(make_verdict("delta", 0, serialize_delta_report(*report)));
    if (!printed) return fail(std::move(printed.error()));
    return 0;
  }
  print_flush_text(render_delta_text(*report));
  return 0;
}

}  // namespace brackwell
