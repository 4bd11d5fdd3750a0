/*
 * Checks the spec registry and the codebase index in one run and folds both into a single exit
 * code. run_check_verb computes everything first, then ranks the outcome: a finding in either half
 * gives 1, and a half that could not be judged decides the result when there is no finding. The
 * two print helpers word the text report from the same values, while the JSON form sends one
 * verdict.
 */
#include <fmt/format.h>

#include "cli/runners.h"
#include "core/index/check_report.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

// The first matching state wins: failed validation hides warnings and staleness, and refused
// warnings hide whether the registry is fresh. INVALID and STALE go to the error stream, the other
// two lines to stdout.
void print_registry_half(const CompileCheckVerdict& registry, bool fail_on_warn) {
  if (!registry.validation_passed) {
    print_error_line(
        "spec-registry: INVALID: the corpus fails validation, so staleness was not computed (run "
        "`brackwell compile --check` for the violations)");
  } else if (fail_on_warn && registry.warnings > 0) {
    print_line(
        "spec-registry: REFUSED: {} warning(s) (--fail-on-warn) (run `brackwell compile --check "
        "--fail-on-warn` for the violations)",
        registry.warnings);
  } else if (registry.fresh) {
    print_line("spec-registry: fresh");
  } else {
    print_error_line("spec-registry: STALE");
    if (registry.actual) print_error_line(*registry.actual);
  }
}

// clean means fresh with no unresolved claims. refuse counts for nothing unless clean is true, and
// the caller computes it that way.
void print_index_half(const CheckComputation& check, bool clean, bool refuse) {
  const IndexCheckVerdict& index = check.report.index;
  const IndexFreshness& freshness = check.freshness;
  if (clean) {
    if (refuse) {
      // Both severities are added up: 2 warnings and 1 error are reported as 3 diagnostics.
      print_line(
          "codebase-index: fresh, but REFUSED: {} unresolved unit diagnostic(s) "
          "(--fail-on-unresolved)",
          index.diagnostics.warnings + index.diagnostics.errors);
    } else {
      print_line("codebase-index: fresh");
    }
    // For information: the unwitnessed count has no part in the exit code.
    if (index.unwitnessed.total > 0)
      print_line("  unwitnessed claims: {} ({} allowed by [lint] unwitnessed_allowed)",
                 index.unwitnessed.total, index.unwitnessed.allowed);
    return;
  }
  // Staleness and unresolved claims are tested separately, so an index with both problems gets
  // both reports.
  if (!freshness.stale_files.empty()) {
    print_error_line("codebase-index: STALE (run `brackwell index`)");
    if (auto report = render_index_stale_report(freshness))
      print_error_line(annotate_unreadable_shards(report->actual, index.diagnostics.unreadable));
  }
  if (!freshness.unresolved_claims.empty()) {
    print_error_line(fmt::format("codebase-index: UNRESOLVED CLAIM: {}",
                                 summarize_unresolved_claims(freshness)));
    for (const std::string& line : render_unresolved_claims(freshness)) print_error_line(line);
  }
}

}  // namespace

RunResult run_check_verb(const std::filesystem::path& root, bool fail_on_unresolved,
                         bool fail_on_warn, bool json) {
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  auto check = compute_check_verdict(*config, root);
  if (!check) return fail(std::move(check.error()));

  const CompileCheckVerdict& registry = check->report.registry;
  const std::optional<CommandError>& registry_refused = check->registry_refused;
  const std::optional<CommandError>& index_refused = check->index_refused;
  // Computed whether or not the registry half was refused. With --fail-on-warn and 2 warnings, a
  // refused registry still counts as a finding and the code is 1.
  const bool refuse_warnings = fail_on_warn && registry.warnings > 0;
  // Freshness is left out when the half was refused, so a refusal does not pass for a stale
  // registry.
  const bool registry_fails =
      !registry.validation_passed || refuse_warnings || (!registry_refused && !registry.fresh);
  const bool index_clean = check->report.index.fresh && check->freshness.unresolved_claims.empty();
  const bool index_fails = !index_refused && !index_clean;
  // Asked of a clean index alone; one that is stale or has unresolved claims already fails through
  // index_fails.
  const bool refuse_unresolved = index_clean && fail_on_unresolved &&
                                 has_unresolved_diagnostics(check->report.index.diagnostics);
  // The help ranks a finding above a refusal: a refused half decides the
  // exit code only when the other half passes.
  if (!registry_fails && !index_fails && !refuse_unresolved) {
    // With both halves refused and no finding, the registry's error is the one returned.
    if (registry_refused) return fail(*registry_refused);
    if (index_refused) return fail(*index_refused);
  }
  // A refusal without a finding has already returned, so 0 here means that both halves were judged
  // and passed.
  const uint8_t code = registry_fails || index_fails || refuse_unresolved ? 1 : 0;
  const std::optional<CommandError>& refused = registry_refused ? registry_refused : index_refused;

  if (json) {
    Json report = serialize_check_report(check->report);
    // A refused half's section is taken out, so a reader of the JSON does not mistake its values
    // for a result.
    if (registry_refused) report.erase("registry");
    if (index_refused) report.erase("index");
    VerdictEnvelope verdict = make_verdict("check", code, std::move(report));
    // Just the error member is borrowed. The verdict keeps code, which is 1 whenever a refusal
    // gets this far.
    if (refused) verdict.error = make_error_verdict("check", *refused).error;
    auto printed = print_verdict(verdict);
    if (!printed) return fail(std::move(printed.error()));
    return code;
  }
  settle_exit_status(code);
  // A refused registry half prints its own lines just when warnings made it a finding; the refusal
  // itself follows on the error stream.
  if (!registry_refused || refuse_warnings) print_registry_half(registry, fail_on_warn);
  if (registry_refused) print_error_line(render_error_line(*registry_refused));
  if (index_refused) {
    print_error_line(render_error_line(*index_refused));
  } else {
    print_index_half(*check, index_clean, refuse_unresolved);
  }
  return code;
}

}  // namespace brackwell
