/*
 * Lists the impacts and conflicts that specs declare against obligations, optionally narrowed by
 * target and by declaring spec. query_impacts resolves both filters first, so a bad reference
 * fails before any record is scanned, then copies the matching declarations out of the registry
 * and sorts them by target. The resulting report holds its own strings and feeds either
 * impacts_report_json or render_impacts, neither of which looks at the registry again. Whether a
 * target is withdrawn is worked out during the scan, from the record that the stored reference
 * names.
 */
#include "core/queries/impacts.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/queries/resolve_spec.h"
#include "core/spec/obligation_ref.h"
#include "core/spec/spec_id.h"

namespace brackwell {
namespace {

// A resolved target: with no obligation it matches whatever obligation of the spec is named,
// otherwise just that one. With spec S and obligation O1, a stored S#O1 passes and S#O2 does not.
struct TargetFilter {
  std::string spec;
  std::optional<std::string> obligation;

  // A stored reference that does not parse never passes, so such a declaration shows up only when
  // no target filter is given.
  bool passes(std::string_view stored) const {
    auto parts = parse_obligation_ref(stored);
    return parts && parts->spec == spec && (!obligation || parts->obligation == *obligation);
  }
};

// Two layers of absence: a failed Result is a bad reference, while a successful Result holding
// nullopt means the caller asked for no filter.
Result<std::optional<TargetFilter>> read_target(const RegistryDocument& registry,
                                                const std::optional<std::string>& target) {
  if (!target) return std::optional<TargetFilter>();
  // The '#' alone decides which form is meant; without it the whole text is taken as a spec
  // reference, so a bare obligation id is looked up as a spec.
  if (target->find('#') == std::string::npos) {
    auto id = resolve_spec_ref(*target, registry.specs);
    if (!id) return fail(std::move(id.error()));
    return std::optional<TargetFilter>(TargetFilter{std::move(*id), std::nullopt});
  }
  auto parts = parse_obligation_ref(*target);
  if (!parts)
    return fail(CommandError::usage(fmt::format(
        "'{}' is not a qualified obligation reference: a qualified form "
        "<spec-id>#<obligation-id> is required, and an unqualified id is never resolved against "
        "a spec",
        *target)));
  auto spec = resolve_spec(registry, parts->spec);
  if (!spec) return fail(std::move(spec.error()));
  const SpecRecord& record = **spec;
  // Withdrawn obligations count as declared here, so they can still be queried as targets.
  const bool declared = std::any_of(record.obligations.begin(), record.obligations.end(),
                                    [&](const Obligation& o) { return o.id == parts->obligation; });
  if (!declared)
    return fail(CommandError::not_found(
        fmt::format("spec '{}' declares no obligation '{}'", record.id, parts->obligation)));
  // Keeps the record's own id instead of the caller's text, because passes() compares it exactly
  // with stored references.
  return std::optional<TargetFilter>(TargetFilter{record.id, std::string(parts->obligation)});
}

// The stored reference names a withdrawn obligation: the first record of
// its spec part and that record's first obligation of its id.
bool target_withdrawn(const RegistryDocument& registry, std::string_view stored) {
  // The stored spec part is looked up as it stands, without resolve_spec_ref. A reference that
  // does not parse, or names an unknown spec or obligation, yields false rather than an error, so
  // false does not prove the target exists.
  auto parts = parse_obligation_ref(stored);
  if (!parts) return false;
  const SpecRecord* record = find_sorted_record(registry.specs, parts->spec);
  if (!record) return false;
  auto found = std::find_if(record->obligations.begin(), record->obligations.end(),
                            [&](const Obligation& o) { return o.id == parts->obligation; });
  return found != record->obligations.end() && found->withdrawn;
}

template <class Entry>
void sort_by_target(std::vector<Entry>& entries) {
  // Stable, so several declarations by one spec against one target keep the order in which they
  // were collected.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.target != b.target) return a.target < b.target;
    return a.declared_by < b.declared_by;
  });
}

std::string withdrawn_mark(bool withdrawn) {
  return withdrawn ? "  (target withdrawn)" : "";
}

}  // namespace

Result<ImpactsReport> query_impacts(const RegistryDocument& registry,
                                    const std::optional<std::string>& target,
                                    const std::optional<std::string>& declared_by) {
  std::optional<std::string> declarer;
  // Resolved before the target, so when both references are bad the error for declared_by is the
  // one returned.
  if (declared_by) {
    auto id = resolve_spec_ref(*declared_by, registry.specs);
    if (!id) return fail(std::move(id.error()));
    declarer = std::move(*id);
  }
  auto filter = read_target(registry, target);
  if (!filter) return fail(std::move(filter.error()));

  auto withdrawn = [&](std::string_view stored) { return target_withdrawn(registry, stored); };
  // The first dereference reaches the optional inside the Result; when that is empty, everything
  // passes.
  auto passes = [&](const std::string& stored) { return !*filter || (*filter)->passes(stored); };
  ImpactsReport report;
  for (const SpecRecord& record : registry.specs) {
    if (declarer && record.id != *declarer) continue;
    // An unfiltered declaration is reported even if its target no longer exists.
    for (const Impact& impact : record.impacts)
      if (passes(impact.obligation))
        report.impacts.push_back({record.id, impact.obligation, impact.nature, impact.successor,
                                  impact.note, withdrawn(impact.obligation)});
    for (const Conflict& conflict : record.conflicts)
      if (passes(conflict.obligation))
        report.conflicts.push_back({record.id, conflict.obligation, conflict.reason,
                                    conflict.resolution, conflict.settled_by,
                                    withdrawn(conflict.obligation)});
  }
  sort_by_target(report.impacts);
  sort_by_target(report.conflicts);
  return report;
}

Json impacts_report_json(const ImpactsReport& report) {
  Json impacts = Json::array();
  for (const ImpactEntry& e : report.impacts) {
    Json item{{"declaredBy", e.declared_by},
              {"target", e.target},
              {"nature", name_of(e.nature)},
              {"targetWithdrawn", e.target_withdrawn}};
    // Optional members are left out of the object when absent, not written as null.
    if (e.successor) item["successor"] = *e.successor;
    if (e.note) item["note"] = *e.note;
    impacts.push_back(std::move(item));
  }
  Json conflicts = Json::array();
  for (const ConflictEntry& e : report.conflicts) {
    Json item{{"declaredBy", e.declared_by},
              {"target", e.target},
              {"reason", e.reason},
              {"resolution", name_of(e.resolution)},
              {"targetWithdrawn", e.target_withdrawn}};
    if (e.settled_by) item["settledBy"] = *e.settled_by;
    conflicts.push_back(std::move(item));
  }
  return Json{{"impacts", std::move(impacts)}, {"conflicts", std::move(conflicts)}};
}

std::vector<std::string> render_impacts(const ImpactsReport& report) {
  if (report.impacts.empty() && report.conflicts.empty()) return {"(no declarations)"};
  std::vector<std::string> lines;
  lines.reserve(report.impacts.size() + report.conflicts.size());
  for (const ImpactEntry& e : report.impacts)
    lines.push_back(fmt::format("impact    {} -> {}  {}{}{}", e.declared_by, e.target,
                                name_of(e.nature), e.successor ? "  successor=" + *e.successor : "",
                                withdrawn_mark(e.target_withdrawn)));
  for (const ConflictEntry& e : report.conflicts)
    lines.push_back(fmt::format(
        "conflict  {} -> {}  {}{}{}", e.declared_by, e.target, name_of(e.resolution),
        e.settled_by ? "  settled_by=" + *e.settled_by : "", withdrawn_mark(e.target_withdrawn)));
  return lines;
}

}  // namespace brackwell
