/*
 * Builds the report of a verification run from its plan, the number of commands started and the
 * failure if there was one, then renders that report as JSON. The outcome is settled once, while
 * building, and the JSON step just copies it.
 */
#include "core/gates/verify_report.h"

namespace brackwell {

std::string_view verification_outcome_name(VerificationOutcome outcome) {
  // Indexed by the enumerator's value, so the names must stay in the order VerificationOutcome
  // declares them.
  static constexpr std::string_view kNames[] = {"passed", "not-declared", "failed"};
  return kNames[static_cast<size_t>(outcome)];
}

VerifyReport make_verify_report(const VerificationPlan& plan, uint64_t ran,
                                std::optional<VerifyFailure> failure) {
  VerifyReport report;
  report.spec_id = plan.spec_id;
  report.total = plan.commands.size();
  report.declared = report.total > 0;
  report.ran = ran;
  report.skipped = plan.skipped;
  // A failure outranks the rest; without one, a plan of 0 commands is NotDeclared, never Passed.
  report.outcome = failure           ? VerificationOutcome::Failed
                   : report.declared ? VerificationOutcome::Passed
                                     : VerificationOutcome::NotDeclared;
  report.failure = std::move(failure);
  return report;
}

Json verify_report_to_json(const VerifyReport& report) {
  Json out = {{"specId", report.spec_id},
              {"declared", report.declared},
              {"outcome", verification_outcome_name(report.outcome)},
              {"ran", report.ran},
              {"total", report.total},
              {"skipped", skipped_blocks_to_json(report.skipped)}};
  if (report.failure) {
    Json failure = {{"index", report.failure->index}, {"command", report.failure->command}};
    // A child ended by a signal leaves "exitCode" out.
    if (report.failure->exit_code) failure["exitCode"] = *report.failure->exit_code;
    out["failure"] = std::move(failure);
  }
  return out;
}

}  // namespace brackwell
