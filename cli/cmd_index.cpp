/*
 * Builds the codebase index, or checks the committed one. run_index_verb loads the config and
 * picks the path: no verb means build and write, Check goes to run_check, and other verbs go to
 * run_index_report. A check first reduces the whole-index or slice comparison to one fresh flag
 * and one exit code, and both output forms are then made from these.
 */
#include <fmt/format.h>

#include "cli/index_reports.h"
#include "cli/runners.h"
#include "core/derived/derived_tree.h"
#include "core/index/check_verdict.h"
#include "core/index/index_build.h"
#include "core/index/index_files.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

void print_diagnostic_lines(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics)
    print_error_line(format_finding_line(d.code, d.path.value_or("-"), d.message));
}

// The index is built, located and planned before anything is written. Diagnostics, even those
// listed as errors, do not fail the build: they are printed after the write and the code stays 0.
RunResult run_build(const fs::path& root, const Config& config) {
  auto build = build_codebase_index(config, root);
  if (!build) return fail(std::move(build.error()));
  auto dir = codebase_index_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  auto plan = plan_index_tree(config, root, *build);
  if (!plan) return fail(std::move(plan.error()));
  if (auto written = write_derived_tree(std::move(*plan)); !written)
    return fail(std::move(written.error()));

  const CodebaseIndex& index = build->index;
  print_diagnostic_lines(index.diagnostics.errors);
  print_diagnostic_lines(index.diagnostics.warnings);
  print_escaped_line(
      "indexed {} package(s), {} mapping(s) -> {} ({} error diagnostic(s), {} warning(s))",
      index.packages.size(), index.traceability.mappings.size(), dir->string(),
      index.diagnostics.errors.size(), index.diagnostics.warnings.size());
  return 0;
}

void print_stale_line(std::string_view label) {
  print_error_line(fmt::format("{} is STALE (run `brackwell index` to refresh)", label));
}

// Nothing is printed when the tally has neither warnings nor errors.
void print_stale_ledger(const DiagnosticsTally& tally) {
  if (tally.warnings > 0 || tally.errors > 0)
    print_error_line(
        fmt::format("  the stale ledger also records {}", format_diagnostic_tally(tally)));
}

void print_unresolved_block(std::string_view label, const IndexFreshness& freshness) {
  print_error_line(
      fmt::format("{}: UNRESOLVED CLAIM: {}", label, summarize_unresolved_claims(freshness)));
  for (const std::string& line : render_unresolved_claims(freshness)) print_error_line(line);
}

// The not-fresh text of a whole-index check: all of it on standard error.
void print_index_failure(const IndexFreshness& freshness, const std::optional<StaleReport>& report,
                         const DiagnosticsTally& tally) {
  constexpr std::string_view kLabel = "index";
  // This text is printed only for a check that is not fresh, so without unresolved claims the
  // cause must be staleness.
  if (freshness.unresolved_claims.empty()) {
    print_stale_line(kLabel);
    if (report) print_error_line(annotate_unreadable_shards(report->actual, tally.unreadable));
    print_stale_ledger(tally);
    return;
  }
  // Both causes can hold at once. The stale part is then printed first and the claims last, and
  // with no stale files only the claims appear.
  if (!freshness.stale_files.empty()) {
    print_stale_line(kLabel);
    if (auto stale = render_index_stale_report(freshness))
      print_error_line(annotate_unreadable_shards(stale->actual, tally.unreadable));
  }
  print_unresolved_block(kLabel, freshness);
}

RunResult run_check(const fs::path& root, const Config& config, const IndexVerb::Check& check) {
  // freshness is filled only by a whole-index check, so its absence marks the slice form further
  // down. report is set when a difference was found, and a slice without one leaves both empty.
  std::optional<IndexFreshness> freshness;
  std::optional<StaleReport> report;
  std::string label = "index";
  if (check.slice) {
    auto difference = check_index_slice(config, root, *check.slice);
    if (!difference) return fail(std::move(difference.error()));
    if (*difference) report = StaleReport{(*difference)->committed, (*difference)->computed};
    label = fmt::format("slice '{}'", *check.slice);
  } else {
    auto computed = check_index_freshness(config, root);
    if (!computed) return fail(std::move(computed.error()));
    freshness = std::move(*computed);
    report = render_shard_freshness(*freshness);
  }
  DiagnosticsTally tally = load_committed_index_or_empty(config, root);
  const UnwitnessedCount unwitnessed = count_unwitnessed_claims(config, root);
  // An unresolved claim makes a whole-index check not fresh even when report is empty.
  const bool fresh = !report && (!freshness || freshness->unresolved_claims.empty());
  // The flag matters only for a fresh index, since one that is not fresh already gives code 1. A
  // fresh index with unresolved diagnostics gives 1 with the flag and 0 without it.
  const bool refuse = fresh && check.fail_on_unresolved && has_unresolved_diagnostics(tally);
  const uint8_t code = !fresh || refuse ? 1 : 0;

  if (check.json) {
    // tally and report may be moved from here because this branch returns before the text form
    // could read them, and code is already computed.
    IndexCheckVerdict verdict =
        freshness ? build_index_check_verdict(*freshness, std::move(tally), unwitnessed)
                  : build_index_check_verdict_from_report(std::move(report), std::move(tally),
                                                          unwitnessed);
    auto printed =
        print_verdict(make_verdict("index.check", code, serialize_index_check_verdict(verdict)));
    if (!printed) return fail(std::move(printed.error()));
    return code;
  }
  settle_exit_status(code);
  // A refused check still prints as fresh, with the refusal added to the same line, because the
  // shards do match.
  if (fresh) {
    print_escaped_line("{} is fresh{}{}", label, refuse ? "; --fail-on-unresolved refuses" : "",
                       index_diagnostics_suffix(tally));
    if (auto line = format_unwitnessed_line(unwitnessed)) print_line("{}", *line);
  } else if (!freshness) {
    // Not fresh and no freshness means the slice form found a difference, so report holds a value
    // here.
    print_stale_line(label);
    print_error_line(fmt::format("  expected: {}", report->expected));
    print_error_line(fmt::format("  actual:   {}", report->actual));
    print_stale_ledger(tally);
  } else {
    print_index_failure(*freshness, report, tally);
  }
  return code;
}

}  // namespace

RunResult run_index_verb(const fs::path& root, const std::optional<IndexVerb>& verb) {
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  if (!verb) return run_build(root, *config);
  if (const auto* check = std::get_if<IndexVerb::Check>(&verb->value))
    return run_check(root, *config, *check);
  return run_index_report(root, *config, *verb);
}

}  // namespace brackwell
