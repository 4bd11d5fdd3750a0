#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

namespace {

using Claimants = std::vector<const SpecRecord*>;  // distinct specs, in record order
using ClaimMap = std::map<std::string, Claimants, std::less<>>;

template <class Visit>
void for_each_claim(const SpecRecord& record, Visit visit) {
  for (const UnitRef& unit : record.establishes) visit(unit);
  for (const ExtendItem& item : record.extends)
    if (item.unit) visit(*item.unit);
  for (const RefineItem& item : record.refines)
    if (item.unit) visit(*item.unit);
  for (const SupersedeItem& item : record.supersedes) {
    if (const auto* scoped = std::get_if<SupersedeScoped>(&item.form))
      if (scoped->unit) visit(*scoped->unit);
  }
  for (const CoAuthorityItem& item : record.co_authority) visit(item.unit);
  for (const ConstrainItem& item : record.constrains)
    if (item.unit) visit(*item.unit);
}

std::string join_ids(const Claimants& claimants) {
  std::string out;
  for (const SpecRecord* record : claimants) {
    if (!out.empty()) out += ", ";
    out += record->id;
  }
  return out;
}

}  // namespace

std::string format_unit_key(const UnitRef& unit) {
  return format_unit_ref(unit);
}

void check_unit_claims(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  std::set<std::string, std::less<>> co_authority;
  for (const SpecRecord& record : records)
    for (const CoAuthorityItem& item : record.co_authority)
      co_authority.insert(format_unit_key(item.unit));

  ClaimMap planned;
  ClaimMap owned;
  for (const SpecRecord& record : records) {
    for_each_claim(record, [&](const UnitRef& unit) {
      Claimants& list = (unit.planned ? planned : owned)[format_unit_key(unit)];
      if (list.empty() || list.back() != &record) list.push_back(&record);
    });
  }

  for (const auto& [key, planners] : planned) {
    if (co_authority.contains(key)) continue;
    if (planners.size() >= 2) {
      out.push_back({"V-015",
                     Severity::Error,
                     fmt::format("unit '{}' is planned by more than one spec ({}): declare "
                                 "co_authority if the claim is genuinely shared",
                                 key, join_ids(planners)),
                     planners.front()->spec_path,
                     {}});
    }
    auto owners = owned.find(key);
    if (owners != owned.end()) {
      out.push_back({"V-016",
                     Severity::Error,
                     fmt::format("spec '{}' plans unit '{}', which spec(s) {} already own: "
                                 "declare an extends edge naming the owning spec and unit instead",
                                 planners.front()->id, key, join_ids(owners->second)),
                     planners.front()->spec_path,
                     {}});
    }
  }

  for (const SpecRecord& record : records) {
    for (const ExtendItem& item : record.extends) {
      if (!item.unit) continue;
      std::string key = format_unit_key(*item.unit);
      auto owners = owned.find(key);
      bool owned_elsewhere = false;
      if (owners != owned.end()) {
        for (const SpecRecord* owner : owners->second)
          if (owner->id != record.id) owned_elsewhere = true;
      }
      auto planners = planned.find(key);
      if (owned_elsewhere || planners == planned.end()) continue;
      out.push_back({"V-017",
                     Severity::Error,
                     fmt::format("spec '{}' extends unit '{}', which spec '{}' has only planned: "
                                 "there is nothing to extend until it is written",
                                 record.id, key, planners->second.front()->id),
                     record.spec_path,
                     {}});
    }
  }
}

}  // namespace brackwell
