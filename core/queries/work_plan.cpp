/*
 * Sorts the registry's specs into ready, blocked and not schedulable, and finds where the claims
 * of ready specs overlap. plan_work first refuses a dependency cycle, then classifies the records
 * in registry order, gathers the planned units and compares the ready specs. The JSON and text
 * functions take only the finished PlanReport, and the "next" forms pick the first ready entry.
 */
#include "core/queries/work_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"
#include "core/records/claimed_units.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// Superseded and retired specs are out whatever their implementation says. Without an
// implementation value only a draft qualifies, so an approved spec that lacks one counts as having
// no work to plan.
bool is_schedulable(const SpecRecord& record) {
  if (record.status == Status::Superseded || record.status == Status::Retired) return false;
  if (!record.implementation) return record.status == Status::Draft;
  return *record.implementation == Implementation::Pending ||
         *record.implementation == Implementation::InProgress;
}

// The state in which a dependency blocks, or nothing when it does not.
std::optional<std::string_view> blocking_state(const SpecRecord* dependency) {
  if (!dependency) return "unresolved";
  // The status matters only when there is no implementation value. A draft then blocks as pending,
  // in line with is_schedulable, while the other statuses do not block.
  if (!dependency->implementation) {
    if (dependency->status == Status::Draft) return "pending";
    return std::nullopt;
  }
  switch (*dependency->implementation) {
    case Implementation::Pending:
      return "pending";
    case Implementation::InProgress:
      return "in-progress";
    case Implementation::Deferred:
      return "deferred";
    case Implementation::Complete:
    case Implementation::NotApplicable:
      return std::nullopt;
  }
  return std::nullopt;
}

// One territory unit of one ready spec.
struct Claim {
  size_t spec;  // position in the ready list
  // Borrowed from the ready record, so the records must outlive the finder.
  const UnitRef* unit;
  std::string_view path;  // empty view for units without a path
};

// The overlapping units of every pair of ready specs. Units are indexed by
// id and by path, and each directory-like unit looks up the sorted paths
// below it, so the work follows the claims and the overlaps found rather
// than every pair of specs.
class OverlapFinder {
 public:
  // A unit with a path is filed by path alone, whatever its kind, so different kinds of unit on
  // one path still meet. The id is used only when there is no path.
  void add(size_t spec, const UnitRef& unit) {
    if (auto path = claimed_path(unit))
      by_path_.push_back({spec, &unit, *path});
    else
      by_id_[unit.id].push_back({spec, &unit, {}});
  }

  // Call this once, after the last add: it sorts the claims in place and moves the result out.
  std::map<std::pair<size_t, size_t>, std::set<std::string>> find() {
    for (const auto& [id, claims] : by_id_) all_pairs(claims.begin(), claims.end());
    // The order puts equal paths side by side for the run loop, and the binary search for
    // directories depends on it.
    std::stable_sort(by_path_.begin(), by_path_.end(),
                     [](const Claim& a, const Claim& b) { return a.path < b.path; });
    for (auto run = by_path_.begin(); run != by_path_.end();) {
      auto end =
          std::find_if(run, by_path_.end(), [&](const Claim& c) { return c.path != run->path; });
      all_pairs(run, end);
      run = end;
    }
    for (const Claim& directory : by_path_) {
      if (!is_directory_like(*directory.unit)) continue;
      // The closing slash keeps siblings apart: "src" becomes "src/", which matches "src/a.cpp"
      // but not "src-old/b.cpp". Paths with that prefix are adjacent after the sort, so the scan
      // can stop at the first one without it.
      const std::string prefix = below(directory.path);
      auto first = std::lower_bound(
          by_path_.begin(), by_path_.end(), prefix,
          [](const Claim& c, const std::string& p) { return c.path < std::string_view(p); });
      for (auto it = first; it != by_path_.end() && it->path.starts_with(prefix); ++it)
        pair(directory, *it);
    }
    return std::move(found_);
  }

 private:
  static bool is_directory_like(const UnitRef& unit) {
    return unit.kind == UnitKind::Directory ||
           (unit.kind == UnitKind::File && unit.path.ends_with('/'));
  }
  static std::string below(std::string_view path) {
    std::string prefix(path);
    if (!prefix.ends_with('/')) prefix.push_back('/');
    return prefix;
  }

  template <class It>
  void all_pairs(It begin, It end) {
    for (It a = begin; a != end; ++a)
      for (It b = std::next(a); b != end; ++b) pair(*a, *b);
  }

  void pair(const Claim& a, const Claim& b) {
    // Two claims of one spec are no overlap. This also covers a path ending in a slash, which
    // finds itself in the prefix scan.
    if (a.spec == b.spec) return;
    // The smaller position goes first, so a pair met as (3, 1) and later as (1, 3) shares one
    // entry. The set absorbs keys that are found twice.
    auto& keys = found_[std::minmax(a.spec, b.spec)];
    keys.insert(format_unit_ref(*a.unit));
    keys.insert(format_unit_ref(*b.unit));
  }

  std::map<std::string, std::vector<Claim>, std::less<>> by_id_;
  std::vector<Claim> by_path_;
  std::map<std::pair<size_t, size_t>, std::set<std::string>> found_;
};

std::vector<TerritoryOverlap> find_overlaps(const std::vector<const SpecRecord*>& ready) {
  OverlapFinder finder;
  for (size_t i = 0; i < ready.size(); ++i)
    for (const UnitRef* unit : claimed_units(*ready[i])) finder.add(i, *unit);
  std::vector<TerritoryOverlap> out;
  // The map is ordered by position in the ready list, so the pairs come out in that order and the
  // earlier spec is named first.
  for (auto& [pair, keys] : finder.find())
    out.push_back({{ready[pair.first]->id, ready[pair.second]->id}, {keys.begin(), keys.end()}});
  return out;
}

// "  {id padded}  {title}", the width taken over the section's ids in characters.
template <class Items>
std::vector<std::string> padded_rows(const Items& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id);
  // Must hold one cell per item in the same order, as the loop below pairs them by index.
  const std::vector<std::string> column = escaped_column(ids);
  std::vector<std::string> rows;
  size_t i = 0;
  for (const auto& item : items) rows.push_back(fmt::format("  {}  {}", column[i++], item.title));
  return rows;
}

Json summary_json(const SpecSummary& s) {
  return Json{{"id", s.id}, {"title", s.title}, {"status", name_of(s.status)}};
}

}  // namespace

Result<PlanReport> plan_work(const RegistryDocument& registry) {
  // Checked before anything is classified, so a cycle gives a violation and no partial plan.
  const std::vector<std::string_view> cycle = find_depends_on_cycle(registry.specs);
  if (!cycle.empty())
    return fail(CommandError::validation(
        {Violation{"V-014",
                   Severity::Error,
                   fmt::format("depends_on cycle refuses scheduling: {}", fmt::join(cycle, " -> ")),
                   std::nullopt,
                   {}}}));

  PlanReport report;
  // No ready spec depends on another ready one (a schedulable dependency
  // always blocks), so id order already puts dependencies first.
  std::vector<const SpecRecord*> ready;
  for (const SpecRecord& record : registry.specs) {
    if (!is_schedulable(record)) {
      ++report.not_schedulable;
      continue;
    }
    std::vector<PlanBlocker> blockers;
    // Every blocking dependency is collected, not just the first. One that is missing from the
    // registry arrives as null and blocks as "unresolved".
    for (const std::string& dependency : record.depends_on)
      if (auto state = blocking_state(find_sorted_record(registry.specs, dependency)))
        blockers.push_back({dependency, *state});
    if (blockers.empty()) {
      ready.push_back(&record);
      report.ready.push_back({record.id, record.title, record.status});
    } else {
      report.blocked.push_back({record.id, record.title, std::move(blockers)});
    }
  }
  // Planned units are gathered from every record, including blocked and unschedulable ones,
  // whereas overlaps are sought among ready specs only.
  for (const SpecRecord& record : registry.specs)
    if (auto planned = spec_unit_keys(record)) report.planned.push_back(std::move(*planned));
  report.overlaps = find_overlaps(ready);
  return report;
}

Json plan_report_json(const PlanReport& report) {
  Json ready = Json::array();
  for (const SpecSummary& s : report.ready) ready.push_back(summary_json(s));
  Json blocked = Json::array();
  for (const BlockedSpec& b : report.blocked) {
    Json by = Json::array();
    for (const PlanBlocker& blocker : b.blocked_by)
      by.push_back(Json{{"id", blocker.id}, {"state", blocker.state}});
    blocked.push_back(Json{{"id", b.id}, {"title", b.title}, {"blockedBy", std::move(by)}});
  }
  Json out{{"ready", std::move(ready)},
           {"blocked", std::move(blocked)},
           {"notSchedulable", report.not_schedulable}};
  // "planned" and "overlaps" are left out when empty; the three members above are always present.
  if (!report.planned.empty()) {
    Json planned = Json::array();
    for (const PlannedUnits& p : report.planned)
      planned.push_back(Json{{"id", p.id}, {"title", p.title}, {"units", p.keys}});
    out["planned"] = std::move(planned);
  }
  if (!report.overlaps.empty()) {
    Json overlaps = Json::array();
    for (const TerritoryOverlap& o : report.overlaps)
      overlaps.push_back(Json{{"specs", o.specs}, {"units", o.units}});
    out["overlaps"] = std::move(overlaps);
  }
  return out;
}

Json plan_next_json(const PlanReport& report) {
  return Json{{"next", report.ready.empty() ? Json() : summary_json(report.ready.front())}};
}

std::vector<std::string> render_plan(const PlanReport& report) {
  std::vector<std::string> lines;
  auto append = [&](std::vector<std::string> more) {
    lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  };
  if (report.ready.empty()) {
    lines.push_back(fmt::format("(nothing ready), blocked: {}", report.blocked.size()));
  } else {
    lines.push_back(fmt::format("ready ({}):", report.ready.size()));
    append(padded_rows(report.ready));
  }
  if (!report.blocked.empty()) {
    lines.push_back("");
    lines.push_back(fmt::format("blocked ({}):", report.blocked.size()));
    // Row i belongs to report.blocked[i], which lets the blockers follow their own spec.
    const std::vector<std::string> rows = padded_rows(report.blocked);
    for (size_t i = 0; i < rows.size(); ++i) {
      lines.push_back(rows[i]);
      std::vector<std::string> by;
      for (const PlanBlocker& b : report.blocked[i].blocked_by)
        by.push_back(fmt::format("{} ({})", b.id, b.state));
      lines.push_back(fmt::format("       blocked by {}", fmt::join(by, ", ")));
    }
  }
  if (!report.planned.empty()) {
    // Adds up list lengths, so a repeated key counts each time: specs with 3 and 1 keys print 4
    // units across 2 specs.
    size_t units = 0;
    for (const PlannedUnits& p : report.planned) units += p.keys.size();
    lines.push_back("");
    lines.push_back(fmt::format("planned territory ({} unit(s) across {} spec(s)):", units,
                                report.planned.size()));
    const std::vector<std::string> rows = padded_rows(report.planned);
    for (size_t i = 0; i < rows.size(); ++i) {
      lines.push_back(rows[i]);
      for (const std::string& key : report.planned[i].keys)
        lines.push_back(fmt::format("       {}", key));
    }
  }
  if (!report.overlaps.empty()) {
    lines.push_back("");
    lines.push_back(fmt::format(
        "overlapping territory ({} pair(s), a lower bound on what the corpus declares; an absent "
        "pair is not a safety verdict):",
        report.overlaps.size()));
    for (const TerritoryOverlap& o : report.overlaps) {
      lines.push_back(fmt::format("  {} + {}", o.specs[0], o.specs[1]));
      for (const std::string& key : o.units) lines.push_back(fmt::format("       {}", key));
    }
  }
  lines.push_back("");
  // Each record enters exactly one of the three groups, so their sum is the number of specs in the
  // registry.
  lines.push_back(fmt::format("{} specs: {} ready, {} blocked, {} not schedulable",
                              report.ready.size() + report.blocked.size() + report.not_schedulable,
                              report.ready.size(), report.blocked.size(), report.not_schedulable));
  return lines;
}

std::string render_plan_next(const PlanReport& report) {
  if (report.ready.empty()) return "(nothing ready)";
  return fmt::format("{}  {}", report.ready.front().id, report.ready.front().title);
}

}  // namespace brackwell
