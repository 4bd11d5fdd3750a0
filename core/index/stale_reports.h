#pragma once
// What a freshness result says: the two texts of a staleness report, the
// stale error of a verb that needs a fresh index, and the description of
// unresolved claims, which are not staleness.

#include <optional>
#include <string>
#include <vector>

#include "core/index/freshness.h"
#include "core/support/command_error.h"
#include "core/support/violation.h"

namespace brackwell {

struct StaleReport {
  std::string expected;  // "{} shard(s) matching the corpus"
  std::string actual;    // "{} stale shard(s):" and the lines
  bool operator==(const StaleReport&) const = default;
};

// Nothing for no lines; otherwise the lines sorted, each once, the first 20
// shown, "  and {} more" for the rest.
std::optional<StaleReport> render_stale_report(std::vector<std::string> lines, size_t matched);

// The stale lines alone.
std::optional<StaleReport> render_index_stale_report(const IndexFreshness& freshness);
// One "blocking-diagnostics {}" line per shard that carries a claim, then
// the stale lines.
std::optional<StaleReport> render_shard_freshness(const IndexFreshness& freshness);
// The stale lines, then the differences on shards that carry a claim.
std::optional<StaleReport> render_full_stale_report(const IndexFreshness& freshness);

// A stale error for any difference, else a validation error for unresolved
// claims, else success.
Result<void> require_fresh_index(const IndexFreshness& freshness);

Violation describe_unresolved_claim(const UnresolvedClaim& claim);

// The first 20 claims, a completion that contradicts one, and what
// regenerating does; nothing without claims. Control characters are escaped.
std::vector<std::string> render_unresolved_claims(const IndexFreshness& freshness);
std::string summarize_unresolved_claims(const IndexFreshness& freshness);

}  // namespace brackwell
