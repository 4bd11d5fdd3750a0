/*
 * Runs the lint rules over the repository and prints the findings, either as one JSON verdict or
 * as a line each followed by a tally.
 */
#include "cli/runners.h"
#include "core/config/config.h"
#include "core/lint/lint.h"
#include "core/lint/lint_finding.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {

RunResult run_lint(const std::filesystem::path& root, bool fail_on_warn, bool fail_on_info,
                   bool json) {
  Result<Config> config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  Result<std::vector<Violation>> findings = run_lint_rules(root, *config);
  if (!findings) return fail(std::move(findings.error()));
  // The two flags only decide whether the findings fail the run; the findings printed are the same
  // with or without them.
  const uint8_t code = lint_failed(*findings, fail_on_warn, fail_on_info) ? 1 : 0;

  if (json) {
    Json report = Json::array();
    for (const Violation& finding : *findings) report.push_back(violation_to_json(finding));
    // The code travels inside the verdict here, while the text branch below settles it before its
    // first line.
    if (Result<void> printed = print_verdict(make_verdict("lint", code, std::move(report)));
        !printed) {
      return fail(std::move(printed.error()));
    }
    return code;
  }
  settle_exit_status(code);
  for (const Violation& finding : *findings) print_escaped_line_text(format_lint_line(finding));
  print_line_text(format_lint_tally(*findings));
  return code;
}

}  // namespace brackwell
