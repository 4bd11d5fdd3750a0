/*
 * Runs the verification commands a spec declares, prints them without running them, or lists the
 * specs affected between two revisions. run_verify_command refuses contradictory options first,
 * then sends an affected-by question to its own function, and otherwise loads the spec's plan and
 * enters it on the stack of running verifications. run_verification runs the commands in order up
 * to the first failure and turns the result into a report, an exit code and a final line or
 * verdict.
 */
#include <fmt/format.h>

#include "cli/runners.h"
#include "core/config/config.h"
#include "core/gates/affected_plan.h"
#include "core/gates/verification_plans.h"
#include "core/gates/verify_command.h"
#include "core/gates/verify_report.h"
#include "core/gates/verify_stack.h"
#include "core/support/stdout.h"
#include "core/support/text.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

RunResult run_affected_plan(const std::filesystem::path& root, const std::string& base,
                            const std::optional<std::string>& head, bool json) {
  // Without a head the comparison runs from the base to "HEAD".
  auto plan = plan_affected_specs(root, base, head.value_or("HEAD"));
  if (!plan) return fail(std::move(plan.error()));
  if (json) {
    auto text = render_affected_plan(*plan);
    if (!text) return fail(std::move(text.error()));
    // A view into text, which has to outlive it. Trailing newlines are cut because print_line_text
    // ends the line itself: a document ending in two newlines is printed with one.
    std::string_view document = *text;
    while (document.ends_with('\n')) document.remove_suffix(1);
    print_line_text(document);
    return 0;
  }
  // The ids are directory names of the head's tree, which the branch chose.
  for (const AffectedSelection& selection : plan->specs.selected) {
    // One line is an id, a tab and a rule name, so a raw tab or newline within an id would break
    // that form for a script reading it.
    print_line("{}\t{}", escape_control_characters(selection.id),
               affected_rule_name(selection.rule));
  }
  return 0;
}

// Nothing is run here, so the verdict carries code 0 whatever the commands would have done.
RunResult print_verification_plan(const VerificationPlan& plan, bool json) {
  if (json) {
    if (auto printed = print_verdict(make_verdict("verify", 0, verification_plan_to_json(plan)));
        !printed) {
      return fail(std::move(printed.error()));
    }
    return 0;
  }
  for (const std::string& command : plan.commands) print_line_text(command);
  return 0;
}

std::string exit_line(const ExitStatus& status) {
  // A signaled status holds 128 plus the signal number, so 137 is printed as "exit signal 9".
  if (status.signaled) return fmt::format("[verify] exit signal {}", status.exit_status - 128);
  return fmt::format("[verify] exit {}", status.exit_status);
}

RunResult run_verification(const std::filesystem::path& root, const VerificationPlan& plan,
                           const std::string& child_stack, bool json) {
  // A pipeline must not read an acceptance run cut short by a closed pipe as
  // a pass: until every command has run, the run has not passed.
  settle_exit_status(plan.commands.empty() ? 0 : 1);
  // Under --json standard output holds the verdict alone. The echo shows the
  // command as it will run, unescaped, like --plan.
  auto say = [json](std::string_view line) {
    // Progress goes to standard error here, and a failed write of it is ignored: losing an echo
    // must not change the outcome.
    if (json) {
      (void)write_error_run(std::string(line) + "\n");
    } else {
      print_line_text(line);
    }
  };
  if (!json) {
    if (plan.acceptance_from) {
      print_escaped_line("verify: {}", plan.spec_id);
      print_escaped_line("  acceptance amended by {} (spec 037); its block is the one that runs",
                         *plan.acceptance_from);
    }
    for (const SkippedBlock& block : plan.skipped) {
      print_escaped_line("verify: {}: {} {} block(s) are driven by the orchestrator; skipped here",
                         plan.spec_id, block.count, block.tag);
    }
  }

  std::optional<VerifyFailure> failure;
  uint64_t ran = 0;
  // Under json the child's output is sent to standard error too, since anything it wrote to
  // standard output would mix with the verdict.
  ChildOutput output = json ? ChildOutput::ForwardToStderr : ChildOutput::Inherit;
  for (size_t i = 0; i < plan.commands.size(); ++i) {
    const std::string& command = plan.commands[i];
    say(fmt::format("[verify] $ {}", command));
    auto status = run_declared_command(root, command, child_stack, output);
    // With no exit status to judge, this is an error of the run itself and not a failed
    // verification, so no report is made.
    if (!status) return fail(std::move(status.error()));
    // Counts the failing command as well. If the second of three commands fails, ran is 2, the
    // failure's index is 2 and the third never starts.
    ran = i + 1;
    if (!status->success()) {
      // The index counts from 1. A command ended by a signal has no exit code of its own, so the
      // field stays empty and the final line says "signal".
      failure = VerifyFailure{
          i + 1, command,
          status->signaled ? std::nullopt : std::optional<int32_t>(status->exit_status)};
    }
    // Printed before the loop is left, so the failing command shows its exit line too.
    say(exit_line(*status));
    if (failure) break;
  }

  VerifyReport report = make_verify_report(plan, ran, std::move(failure));
  uint8_t code = report.outcome == VerificationOutcome::Failed ? 1 : 0;
  // Replaces the provisional 1 settled at the start, now that the outcome is known and before the
  // final lines are written.
  settle_exit_status(code);
  if (json) {
    if (auto printed = print_verdict(make_verdict("verify", code, verify_report_to_json(report)));
        !printed) {
      return fail(std::move(printed.error()));
    }
    return code;
  }
  switch (report.outcome) {
    case VerificationOutcome::Passed:
      print_escaped_line("verify: {}: passed ({} command(s))", report.spec_id, report.total);
      break;
    // A spec that declares no commands is reported apart from a pass, though its exit code is 0 as
    // well.
    case VerificationOutcome::NotDeclared:
      print_escaped_line("verify: {}: not-declared (no verify:cli commands under ## Verification)",
                         report.spec_id);
      break;
    case VerificationOutcome::Failed: {
      // Relies on a Failed report carrying its failure; the reference points into report, which
      // lives to the end of the function.
      const std::optional<int32_t>& exit_code = report.failure->exit_code;
      print_error_line(fmt::format("verify: {}: FAILED at command {} (exit {})", report.spec_id,
                                   report.failure->index,
                                   exit_code ? fmt::format("{}", *exit_code) : "signal"));
      break;
    }
  }
  return code;
}

}  // namespace

RunResult run_verify_command(const std::filesystem::path& root,
                             const std::optional<std::string>& id, bool plan,
                             const std::optional<std::string>& affected_by,
                             const std::optional<std::string>& head, bool json) {
  // The option checks come before any loading, so a contradictory call gets a usage error even in
  // a broken repository.
  if (id && affected_by) {
    return fail(
        CommandError::usage("`verify <id>` and `--affected-by` are two questions; name one"));
  }
  if (id && head) return fail(CommandError::usage("`--head` belongs to `--affected-by`"));
  if (!id && !affected_by) {
    return fail(CommandError::usage("`verify` needs a spec id, or `--affected-by <base> --plan`"));
  }
  if (affected_by && !plan) {
    return fail(
        CommandError::usage("`--affected-by` selects and plans, and runs nothing: add `--plan`"));
  }
  // Leaves before the configuration is loaded here, and without touching the verification stack,
  // since no command will run.
  if (affected_by) return run_affected_plan(root, *affected_by, head, json);

  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  // The id is set by now: the checks above leave exactly one of id and affected_by, and the
  // affected case has returned.
  auto verification = load_spec_verifications(*config, root, *id);
  if (!verification) return fail(std::move(verification.error()));
  // Refused before --plan is looked at, so a plan request inside a
  // recursive verification is refused too.
  auto child_stack =
      enter_verify_stack(read_verify_stack(), verification->spec_id, config->layout.specs_dir);
  if (!child_stack) return fail(std::move(child_stack.error()));
  if (plan) return print_verification_plan(*verification, json);

  // The stack including this spec is handed to the child commands, which is how a nested
  // verification can notice that it is already inside this one.
  return run_verification(root, *verification, *child_stack, json);
}

}  // namespace brackwell
