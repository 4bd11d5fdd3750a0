/*
 * Turns the outcome of a check into two display verdicts, one for the registry and one for the
 * index, each with a headline, optional detail lines and a `clean` flag. The halves are judged
 * separately, so one can be refused while the other is fresh. The report model uses the index
 * half's flag to decide whether coverage is computed, and quotes its headline when it is not.
 */
#include "core/report/freshness_view.h"

#include <fmt/format.h>

#include "core/index/stale_reports.h"

namespace brackwell::report {
namespace {

// Blank lines inside the text are kept but a final newline adds none: "a\n\nb\n" gives "a", "" and
// "b". Empty text adds nothing.
void append_lines(std::vector<std::string>& out, std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The order of the tests matters: a corpus that fails validation has no computed staleness, so
// `fresh` is consulted only after it.
HalfVerdict registry_half(const CheckComputation& check) {
  const CompileCheckVerdict& registry = check.report.registry;
  HalfVerdict half;
  if (check.registry_refused) {
    half.line = "spec-registry: REFUSED: " + format_command_error(*check.registry_refused);
  } else if (!registry.validation_passed) {
    half.line =
        "spec-registry: INVALID: the corpus fails validation, so staleness was not computed (run "
        "`brackwell compile --check` for the violations)";
  } else if (registry.fresh) {
    half.clean = true;
    half.line = "spec-registry: fresh";
  } else {
    half.line = "spec-registry: STALE";
    if (registry.actual) append_lines(half.detail, *registry.actual);
  }
  return half;
}

HalfVerdict index_half(const CheckComputation& check) {
  const IndexCheckVerdict& index = check.report.index;
  const IndexFreshness& freshness = check.freshness;
  HalfVerdict half;
  if (check.index_refused) {
    half.line = "codebase-index: REFUSED: " + format_command_error(*check.index_refused);
    return half;
  }
  // Freshness alone is not enough; an unresolved claim keeps the half from being clean.
  if (index.fresh && freshness.unresolved_claims.empty()) {
    half.clean = true;
    half.line = "codebase-index: fresh";
    // Unwitnessed claims are only mentioned here and leave the half clean.
    if (index.unwitnessed.total > 0)
      half.detail.push_back(
          fmt::format("unwitnessed claims: {} ({} allowed by [lint] unwitnessed_allowed)",
                      index.unwitnessed.total, index.unwitnessed.allowed));
    return half;
  }
  if (!freshness.stale_files.empty()) {
    half.line = "codebase-index: STALE (run `brackwell index`)";
    if (auto report = render_index_stale_report(freshness))
      append_lines(half.detail,
                   annotate_unreadable_shards(report->actual, index.diagnostics.unreadable));
  }
  if (!freshness.unresolved_claims.empty()) {
    std::string line =
        fmt::format("codebase-index: UNRESOLVED CLAIM: {}", summarize_unresolved_claims(freshness));
    // Staleness keeps the headline when both problems occur, and the claim summary then follows
    // the stale report in the details.
    if (half.line.empty())
      half.line = std::move(line);
    else
      half.detail.push_back(std::move(line));
    for (const std::string& claim : render_unresolved_claims(freshness))
      half.detail.push_back(claim);
  }
  return half;
}

}  // namespace

FreshnessView describe_freshness(const CheckComputation& check) {
  return {registry_half(check), index_half(check)};
}

}  // namespace brackwell::report
