/*
 * Groups live specs by the units they establish and warns where two or more still own a unit once
 * partial supersessions are taken into account. Units are first grouped by hash, then the shared
 * ones are written out as text and sorted, and last the specs that have released the unit are
 * dropped from each group. The remaining owners all get the same message, each under its own spec
 * path.
 */
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/lint/corpus_rules.h"
#include "core/lint/lint_finding.h"

namespace brackwell {
namespace {

// A partial supersession inside the group that hands this unit over from c.
bool released(const SpecRecord& c, const std::vector<const SpecRecord*>& group,
              std::string_view unit_text) {
  for (const SpecRecord* d : group) {
    for (const SupersedeItem& item : d->supersedes) {
      const auto* scoped = std::get_if<SupersedeScoped>(&item.form);
      // The unit is matched by its text, so unit_text must come from the same serializer. If A and
      // B both establish a unit and B partially supersedes A for it, A is released, B stays, and
      // no warning follows.
      if (scoped && scoped->spec == c.id && scoped->scope == SupersedeScope::Partial &&
          scoped->unit && serialize_unit_ref_kind_tagged(*scoped->unit) == unit_text) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void lint_established_twice(const LintContext& context, std::vector<Violation>& findings) {
  // Grouped by the units themselves, hashed; only the units shared by two
  // specs or more are written out, then taken in the order of their text.
  struct UnitHash {
    // Of the texts its kind compares, as UnitRef's == does.
    size_t operator()(const UnitRef* unit) const {
      const std::hash<std::string_view> text;
      // The planned flag takes the lowest bit and the kind the bits above it: a kind of value 2
      // gives 4, or 5 when planned. Two units that compare equal must agree on everything mixed in
      // here, or the map would put them in separate groups.
      const size_t h = static_cast<size_t>(unit->kind) * 2 + (unit->planned ? 1 : 0);
      switch (unit->kind) {
        case UnitKind::File:
        case UnitKind::Directory:
          return h ^ text(unit->path);
        case UnitKind::Section:
          // The factor keeps file and anchor from cancelling to zero under the exclusive or when
          // their texts are the same.
          return h ^ text(unit->file) ^ text(unit->anchor) * 31;
        case UnitKind::Symbol:
        case UnitKind::Crate:
        case UnitKind::Module:
          return h ^ text(unit->id);
      }
      return h;
    }
  };
  struct UnitEqual {
    bool operator()(const UnitRef* a, const UnitRef* b) const { return *a == *b; }
  };
  // The keys and the group members point into the context's records, which must stay in place
  // while the map is in use.
  std::unordered_map<const UnitRef*, std::vector<const SpecRecord*>, UnitHash, UnitEqual> groups;
  for (const SpecRecord& record : context.records()) {
    if (!is_live_spec(record)) continue;
    for (const UnitRef& unit : record.establishes) {
      std::vector<const SpecRecord*>& group = groups[&unit];
      // Records are visited one at a time, so a look at the last member is enough to keep a spec
      // that lists a unit twice from counting as two owners.
      if (group.empty() || group.back() != &record) group.push_back(&record);
    }
  }
  std::vector<std::pair<std::string, const std::vector<const SpecRecord*>*>> shared;
  for (const auto& [unit, group] : groups)
    if (group.size() >= 2) shared.emplace_back(serialize_unit_ref_kind_tagged(*unit), &group);
  // The map has no defined iteration order, so without this sort the order of the findings could
  // differ between builds.
  std::sort(shared.begin(), shared.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [unit_text, group_of] : shared) {
    const std::vector<const SpecRecord*>& group = *group_of;
    std::vector<const SpecRecord*> kept;
    for (const SpecRecord* c : group) {
      if (!released(*c, group, unit_text)) kept.push_back(c);
    }
    // If A, B and C share a unit and only B takes it over from A, then B and C are kept and both
    // are reported.
    if (kept.size() < 2) continue;
    std::vector<std::string_view> ids;
    for (const SpecRecord* c : kept) ids.push_back(c->id);
    const std::string message = fmt::format(
        "unit {} is established by more than one live spec ({}); a split hands a unit over with "
        "a partial `supersedes` naming it, which leaves one owner",
        unit_text, fmt::join(ids, ", "));
    for (const SpecRecord* c : kept) {
      // The lookup cannot come back null, as every record of the context has its id in the map.
      findings.push_back(make_lint_warning("L-018", message, context.find(c->id)->spec_path));
    }
  }
}

}  // namespace brackwell
