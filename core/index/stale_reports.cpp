/*
 * Turns a freshness result into report texts and errors. Each staleness renderer picks the lines
 * that count for it and hands them to render_stale_report, which sorts them, removes repeats and
 * cuts the list. Unresolved claims have wording of their own, since regenerating the index does
 * not clear them, and require_fresh_index turns to them only when there is no stale or blocked
 * file. The freshness result is only read, so the functions can be called in any order.
 */
#include "core/index/stale_reports.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {

namespace {

// Shared by the stale report and the claim list; what lies beyond it is counted, not printed.
constexpr size_t kShownLines = 20;

std::vector<std::string> joined(const std::vector<std::string>& first,
                                const std::vector<std::string>& second) {
  std::vector<std::string> lines = first;
  lines.insert(lines.end(), second.begin(), second.end());
  return lines;
}

}  // namespace

std::optional<StaleReport> render_stale_report(std::vector<std::string> lines, size_t matched) {
  if (lines.empty()) return std::nullopt;
  // std::unique removes only neighbouring repeats, so the sort must come first. The heading counts
  // what is left: 25 lines with 2 repeats give "23 stale shard(s):", 20 lines and "and 3 more".
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::string actual = fmt::format("{} stale shard(s):", lines.size());
  const size_t shown = std::min(lines.size(), kShownLines);
  for (size_t i = 0; i < shown; ++i) {
    actual += "\n  ";
    actual += lines[i];
  }
  if (lines.size() > shown) actual += fmt::format("\n  and {} more", lines.size() - shown);
  return StaleReport{fmt::format("{} shard(s) matching the corpus", matched), std::move(actual)};
}

std::optional<StaleReport> render_index_stale_report(const IndexFreshness& freshness) {
  return render_stale_report(freshness.stale_files, freshness.shard_count);
}

std::optional<StaleReport> render_shard_freshness(const IndexFreshness& freshness) {
  // A set, because several claims can sit on one shard and it should get one line. The final order
  // comes from the sort in render_stale_report, not from the order of insertion here.
  std::set<std::string> shards;
  for (const UnresolvedClaim& claim : freshness.unresolved_claims) shards.insert(claim.shard_path);
  std::vector<std::string> lines;
  for (const std::string& shard : shards) lines.push_back("blocking-diagnostics " + shard);
  lines.insert(lines.end(), freshness.stale_files.begin(), freshness.stale_files.end());
  return render_stale_report(std::move(lines), freshness.shard_count);
}

std::optional<StaleReport> render_full_stale_report(const IndexFreshness& freshness) {
  return render_stale_report(joined(freshness.stale_files, freshness.blocked_files),
                             freshness.shard_count);
}

// Staleness is reported first and alone: with both a stale file and an unresolved claim, the
// caller gets just the stale error. Blocked files count as staleness here because the full report
// includes them.
Result<void> require_fresh_index(const IndexFreshness& freshness) {
  if (auto report = render_full_stale_report(freshness))
    return fail(CommandError::stale(std::move(report->expected), std::move(report->actual)));
  if (freshness.unresolved_claims.empty()) return {};
  std::vector<Violation> violations;
  violations.reserve(freshness.unresolved_claims.size());
  // Every claim becomes a violation; the limit on shown lines does not apply to the error.
  for (const UnresolvedClaim& claim : freshness.unresolved_claims)
    violations.push_back(describe_unresolved_claim(claim));
  return fail(CommandError::validation(std::move(violations)));
}

Violation describe_unresolved_claim(const UnresolvedClaim& claim) {
  // Many messages already quote the spec, as those of resolve_claimed_unit do, and then the id is
  // not added again. For spec 'auth', a message without that text gains " (spec 'auth')".
  const bool names_spec = claim.message.find(claim.spec_id) != std::string::npos;
  return Violation{
      .code = claim.code,
      .severity = Severity::Error,
      .message =
          fmt::format("unresolved claim, not staleness: {}{}; regenerating the index does "
                      "not clear it, because the claim is recomputed from the corpus on "
                      "every run",
                      claim.message, names_spec ? "" : fmt::format(" (spec '{}')", claim.spec_id)),
      .path = claim.path,
  };
}

std::vector<std::string> render_unresolved_claims(const IndexFreshness& freshness) {
  const std::vector<UnresolvedClaim>& claims = freshness.unresolved_claims;
  std::vector<std::string> lines;
  if (claims.empty()) return lines;
  const size_t shown = std::min(claims.size(), kShownLines);
  for (size_t i = 0; i < shown; ++i) {
    const UnresolvedClaim& claim = claims[i];
    // Ids and messages carry text written in the specs, so a stray control character could
    // otherwise break up the output lines.
    const std::string spec_id = escape_control_characters(claim.spec_id);
    lines.push_back(fmt::format("  {} {}: {}", escape_control_characters(claim.code), spec_id,
                                escape_control_characters(claim.message)));
    if (claim.implementation_complete)
      lines.push_back(fmt::format(
          "    {} declares `implementation: complete` while the unit it claims is absent: the "
          "spec and the tree disagree about what exists",
          spec_id));
  }
  if (claims.size() > shown)
    lines.push_back(fmt::format("  and {} more (`brackwell index diagnostics` lists them all)",
                                claims.size() - shown));
  // The advice depends on whether regenerating would help with anything: with stale files it
  // clears those but not the claims, without them it changes nothing about what is listed here.
  lines.push_back(freshness.stale_files.empty()
                      ? "  regenerating the index does not clear this: each diagnostic is "
                        "recomputed from the corpus on every run"
                      : "  regenerating addresses the stale shard(s) only, not the unresolved "
                        "claim(s): each diagnostic is recomputed from the corpus on every run");
  return lines;
}

std::string summarize_unresolved_claims(const IndexFreshness& freshness) {
  // The views point into the claims of freshness, which outlives this set. Three claims from two
  // specs read "3 unresolved claim(s) over 2 spec(s)".
  std::set<std::string_view> specs;
  for (const UnresolvedClaim& claim : freshness.unresolved_claims) specs.insert(claim.spec_id);
  return fmt::format("{} unresolved claim(s) over {} spec(s), which is not staleness",
                     freshness.unresolved_claims.size(), specs.size());
}

}  // namespace brackwell
