/*
 * Runs the couple gate for a base and a head and prints its report as a JSON verdict or as text.
 * An error of the gate itself is passed up, while violations that no waiver covers turn the exit
 * code to 1.
 */
#include "cli/runners.h"
#include "core/gates/couple_gate.h"
#include "core/gates/couple_report.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {

RunResult run_couple_command(const std::filesystem::path& root, const std::string& base,
                             const std::string& head,
                             const std::optional<std::filesystem::path>& pr_body,
                             const std::optional<std::filesystem::path>& paths_from,
                             bool include_uncommitted,
                             const std::optional<std::string>& waiver_as_of,
                             const std::vector<std::string>& waiver_uses, bool json) {
  CoupleArgs args{.base = base,
                  .head = head,
                  .waiver_uses = waiver_uses,
                  .pr_body = pr_body,
                  .paths_from = paths_from,
                  .waiver_as_of = waiver_as_of,
                  .include_uncommitted = include_uncommitted};
  auto outcome = run_couple_gate(root, args);
  if (!outcome) return fail(std::move(outcome.error()));
  const CoupleReport& report = outcome->report;
  // Waived violations do not count towards the code: with three violations of which two are
  // waived, one is left and the code is 1.
  const std::vector<Violation> unwaived = unwaived_violations(report);
  const uint8_t code = unwaived.empty() ? 0 : 1;
  if (json) {
    auto printed = print_verdict(make_verdict("couple", code, serialize_couple_report(report)));
    if (!printed) return fail(std::move(printed.error()));
    return code;
  }
  CoupleText text = render_couple_text(outcome->config, report, unwaived, outcome->changes.changes,
                                       outcome->auto_waived);
  // The status is settled before either stream is written. The error text goes out first, then the
  // normal text, and an empty one is skipped.
  settle_exit_status(code);
  if (!text.err.empty()) {
    text.err.pop_back();  // the line writer adds the last line break back
    print_error_line(text.err);
  }
  if (!text.out.empty()) print_flush_text(text.out);
  return code;
}

}  // namespace brackwell
