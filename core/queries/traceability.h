#pragma once
// `registry traceability`: the state that every declared trace relation of
// the committed registry resolves to now (resolved, unresolved, ambiguous,
// unsupported, unknown or withdrawn) with a detail that says why. Units are
// judged against the committed index when one is fresh; documentation and
// test targets through a probe of the working tree that the caller supplies
// (content selection sits above this layer).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/decl/trace.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/refs/content_omission.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"
#include "core/workspace/link_guard.h"

namespace brackwell {

inline constexpr std::string_view kTraceabilityVersion = "1.0.0";

// Declared order: the order relations sort in.
enum class TraceState : uint8_t {
  Resolved,
  Unresolved,
  Ambiguous,
  Unsupported,
  Unknown,
  Withdrawn
};
inline constexpr size_t kTraceStateCount = 6;

std::string_view trace_state_name(TraceState state);
// Usage error "--state '{}' is not one of resolved, unresolved, ambiguous,
// unsupported, unknown, withdrawn" for any other word.
Result<TraceState> parse_trace_state(std::string_view word);

struct TraceJudgement {
  TraceState state = TraceState::Resolved;
  std::optional<std::string> detail;  // absent exactly when resolved
  bool operator==(const TraceJudgement&) const = default;
};

struct TracedRelation {
  std::string identity;  // "{declaredBy}#trace:{id}"
  std::string declared_by;
  TraceDeclaration declaration;
  std::string target_identity;
  TraceJudgement judgement;
};

struct TraceabilityReport {
  std::vector<TracedRelation> relations;
  std::array<uint64_t, kTraceStateCount> summary{};  // by state
};

struct TraceFilters {
  std::optional<std::string> declared_by;  // a spec reference
  std::optional<std::string> obligation;   // a qualified obligation reference
  std::optional<TraceState> state;
};

// Whether a selector can be served from the working tree: nothing when it
// can, its omission when not, or the error that resolving it met.
using SelectorProbe =
    std::function<Result<std::optional<SelectorOmission>>(const ContentSelector& selector)>;

// The id of the one record the reference names (exact id, else ordinal):
// not found "no spec '{}' in the registry", or the refused ambiguity.
Result<std::string> resolve_spec_ordinal(std::string_view reference,
                                         const RegistryDocument& registry);

// The state of a claimed unit against the committed index (none: no fresh
// one); never fails.
TraceJudgement resolve_unit_claim(const RegistryDocument& registry, const CodebaseIndex* index,
                                  std::string_view spec_id, const UnitRef& unit);

// `index` is the fresh committed index or none; `probe` answers
// documentation and test targets. The repository is walked for links out
// first unless `links` says a walk of this run already refused them.
Result<TraceabilityReport> query_traceability(
    const Config& config, const std::filesystem::path& root, const RegistryDocument& registry,
    const CodebaseIndex* index, const TraceFilters& filters, const SelectorProbe& probe,
    LinkWalk links = LinkWalk::Walk);

// {relations, summary, traceabilityVersion}, for the read-document envelope.
Json traceability_report_json(const TraceabilityReport& report);
// One line per relation, or "(no declarations)".
std::vector<std::string> render_traceability(const TraceabilityReport& report);

}  // namespace brackwell
