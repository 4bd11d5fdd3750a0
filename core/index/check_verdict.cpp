/*
 * Builds the index verdict from a stale report, a diagnostics tally and a count of unwitnessed
 * claims, and turns it into JSON or a line of text. The full builder renders the report from the
 * freshness, hands it to the builder for a given report, then adds the unresolved claims. The
 * tally and count helpers turn a load failure into empty or zero values, so they cannot make the
 * verdict fail. Callers that already hold the loaded index pass it in to spare a second read.
 */
#include "core/index/check_verdict.h"

#include <set>

#include <fmt/format.h>

#include "core/index/committed_index.h"
#include "core/index/witnesses.h"

namespace brackwell {

IndexCheckVerdict build_index_check_verdict(const IndexFreshness& freshness, DiagnosticsTally tally,
                                            UnwitnessedCount unwitnessed) {
  IndexCheckVerdict verdict = build_index_check_verdict_from_report(
      render_full_stale_report(freshness), std::move(tally), unwitnessed);
  // Added after the shared builder has run, because that one leaves the list empty.
  for (const UnresolvedClaim& claim : freshness.unresolved_claims)
    verdict.unresolved_claims.push_back(describe_unresolved_claim(claim));
  return verdict;
}

IndexCheckVerdict build_index_check_verdict_from_report(std::optional<StaleReport> report,
                                                        DiagnosticsTally tally,
                                                        UnwitnessedCount unwitnessed) {
  IndexCheckVerdict verdict;
  // Freshness is derived from the report alone, so a verdict built here is stale exactly when it
  // has a report to show. Diagnostics and unwitnessed claims do not change it.
  verdict.fresh = !report.has_value();
  verdict.report = std::move(report);
  verdict.diagnostics = std::move(tally);
  verdict.unwitnessed = unwitnessed;
  return verdict;
}

Json serialize_index_check_verdict(const IndexCheckVerdict& verdict) {
  Json by_code = Json::object();
  for (const auto& [code, n] : verdict.diagnostics.by_code) by_code[code] = n;
  Json out = Json::object();
  out["fresh"] = verdict.fresh;
  if (verdict.report) {
    out["expected"] = verdict.report->expected;
    out["actual"] = verdict.report->actual;
  }
  out["diagnostics"] = Json{{"warnings", verdict.diagnostics.warnings},
                            {"errors", verdict.diagnostics.errors},
                            {"byCode", std::move(by_code)}};
  out["unwitnessed"] =
      Json{{"total", verdict.unwitnessed.total}, {"allowed", verdict.unwitnessed.allowed}};
  // The number counts entries of the unreadable list. A shard directory that could not be listed
  // is a single entry there, so the number can be lower than that of the shards left out.
  if (!verdict.diagnostics.unreadable.empty())
    out["skippedShards"] = verdict.diagnostics.unreadable.size();
  if (!verdict.unresolved_claims.empty()) {
    Json claims = Json::array();
    for (const Violation& claim : verdict.unresolved_claims)
      claims.push_back(violation_to_json(claim));
    out["unresolvedClaims"] = std::move(claims);
  }
  return out;
}

DiagnosticsTally load_committed_index_or_empty(const Config& config,
                                               const std::filesystem::path& root) {
  // The error is dropped, so a caller cannot tell an index that failed to load from one without
  // diagnostics.
  auto tally = load_committed_shards(config, root);
  return tally ? std::move(*tally) : DiagnosticsTally{};
}

DiagnosticsTally load_committed_index_or_empty(const Config& config,
                                               const std::filesystem::path& root,
                                               const Result<CodebaseIndex>& index) {
  // The strict load stops at the first bad shard, while this fallback still counts the readable
  // ones and names the others.
  if (!index) return load_committed_index_or_empty(config, root);
  DiagnosticsTally tally;
  // Errors and warnings share one map by code, but keep separate totals. Two errors of code A and
  // one warning of code B give A 2, B 1, errors 2 and warnings 1.
  for (const Diagnostic& diagnostic : index->diagnostics.errors) ++tally.by_code[diagnostic.code];
  for (const Diagnostic& diagnostic : index->diagnostics.warnings) ++tally.by_code[diagnostic.code];
  tally.errors = index->diagnostics.errors.size();
  tally.warnings = index->diagnostics.warnings.size();
  return tally;
}

UnwitnessedCount count_unwitnessed_claims(const Config& config, const std::filesystem::path& root) {
  return count_unwitnessed_claims(config, root, load_index_with_inputs(config, root));
}

UnwitnessedCount count_unwitnessed_claims(const Config& config, const std::filesystem::path& root,
                                          const Result<CodebaseIndex>& index) {
  // Zero here can also mean that the index could not be read, not just that each claim has a
  // witness.
  if (!index) return {};
  return count_unwitnessed_claims(find_unwitnessed_claims(config, root, *index));
}

UnwitnessedCount count_unwitnessed_claims(const std::vector<UnwitnessedClaim>& claims) {
  // The sets hold views into the paths of the claims, which outlive them; sets are used because
  // several claims may name one file.
  std::set<std::string_view> files;
  std::set<std::string_view> allowed;
  for (const UnwitnessedClaim& claim : claims) {
    files.insert(claim.path);
    if (claim.allowed) allowed.insert(claim.path);
  }
  // Files are counted, not claims: two claims on a.h and an allowed one on b.h give total 2 and
  // allowed 1. A file counts as allowed as soon as one of its claims is, so allowed never exceeds
  // total.
  return {files.size(), allowed.size()};
}

std::optional<std::string> format_unwitnessed_line(const UnwitnessedCount& count) {
  if (count.total == 0) return std::nullopt;
  if (count.allowed == 0) return fmt::format("  unwitnessed claims: {}", count.total);
  return fmt::format("  unwitnessed claims: {} ({} allowed by [lint] unwitnessed_allowed)",
                     count.total, count.allowed);
}

}  // namespace brackwell
