/*
 * Finds units whose planned and owned claims clash between specs. Claims from the records are
 * split by their `planned` flag into two indexes, which must be finished before they are searched.
 * The planned index is then walked in key order for units planned twice (V-015) or planned though
 * already owned (V-016). A last pass over the records looks for extends edges to units that are
 * planned but not yet owned by another spec (V-017). Units are compared by their formatted key
 * throughout.
 */
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

namespace {

// Visits the units a record lays claim to through its relations, extends and constrains included,
// not just those it establishes. Items without a unit claim nothing, and neither does a supersedes
// entry in its plain form, which names a whole spec.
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

using Claimants = std::span<const SpecRecord* const>;  // distinct specs, in record order

// The claims of one kind grouped by unit key, in key order: sorted lists
// rather than a tree node, a string and a list a unit.
class ClaimIndex {
 public:
  void add(std::string key, const SpecRecord* record) {
    claims_.push_back({std::move(key), record});
  }

  // Groups the claims; nothing is added after.
  void finish() {
    // The order must be stable: claims are added record by record, so within a key those of one
    // record stay adjacent. The test against the last claimant below relies on this to drop
    // repeats.
    std::stable_sort(claims_.begin(), claims_.end(),
                     [](const Claim& a, const Claim& b) { return a.key < b.key; });
    claimants_.reserve(claims_.size());
    for (size_t i = 0; i < claims_.size(); ++i) {
      const bool fresh = i == 0 || claims_[i].key != claims_[i - 1].key;
      if (fresh) {
        // Claims (a, R1), (a, R1), (a, R2), (b, R2) give claimants R1, R2, R2 and the groups a
        // with first 0, count 2 and b with first 2, count 1. The key is a view into claims_, so
        // that list must not change afterwards, and a copy of the index would still point into the
        // original.
        groups_.push_back({claims_[i].key, claimants_.size(), 0});
      } else if (claimants_.back() == claims_[i].record) {
        continue;  // a spec that claims a unit twice is one claimant
      }
      claimants_.push_back(claims_[i].record);
      ++groups_.back().count;
    }
  }

  struct Group {
    std::string_view key;
    size_t first = 0;
    size_t count = 0;
  };
  const std::vector<Group>& groups() const { return groups_; }
  Claimants claimants(const Group& group) const {
    return Claimants(claimants_).subspan(group.first, group.count);
  }
  // A binary search, valid only after finish() has put the groups in key order. The pointer
  // returned refers into the index.
  const Group* find(std::string_view key) const {
    auto at = std::lower_bound(groups_.begin(), groups_.end(), key,
                               [](const Group& g, std::string_view k) { return g.key < k; });
    return at != groups_.end() && at->key == key ? &*at : nullptr;
  }

 private:
  struct Claim {
    std::string key;
    const SpecRecord* record = nullptr;
  };
  std::vector<Claim> claims_;
  std::vector<Group> groups_;
  std::vector<const SpecRecord*> claimants_;
};

std::string join_ids(Claimants claimants) {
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
  // Gathered from the whole corpus first: one co_authority entry in any spec exempts the unit for
  // each of its planners. Duplicate keys do no harm to the search.
  std::vector<std::string> co_authority;
  for (const SpecRecord& record : records)
    for (const CoAuthorityItem& item : record.co_authority)
      co_authority.push_back(format_unit_key(item.unit));
  std::sort(co_authority.begin(), co_authority.end());

  ClaimIndex planned;
  ClaimIndex owned;
  for (const SpecRecord& record : records) {
    for_each_claim(record, [&](const UnitRef& unit) {
      (unit.planned ? planned : owned).add(format_unit_key(unit), &record);
    });
  }
  planned.finish();
  owned.finish();

  for (const ClaimIndex::Group& group : planned.groups()) {
    const std::string_view key = group.key;
    // Skips V-015 and V-016 alike; the V-017 pass below does not consult this list.
    if (std::binary_search(co_authority.begin(), co_authority.end(), key, std::less<>())) continue;
    const Claimants planners = planned.claimants(group);
    // Reported once for each unit, on the path of the first planner in record order, with the ids
    // of all planners in the message.
    if (planners.size() >= 2) {
      out.push_back({"V-015",
                     Severity::Error,
                     fmt::format("unit '{}' is planned by more than one spec ({}): declare "
                                 "co_authority if the claim is genuinely shared",
                                 key, join_ids(planners)),
                     planners.front()->spec_path,
                     {}});
    }
    if (const ClaimIndex::Group* owners = owned.find(key)) {
      out.push_back({"V-016",
                     Severity::Error,
                     fmt::format("spec '{}' plans unit '{}', which spec(s) {} already own: "
                                 "declare an extends edge naming the owning spec and unit instead",
                                 planners.front()->id, key, join_ids(owned.claimants(*owners))),
                     planners.front()->spec_path,
                     {}});
    }
  }

  for (const SpecRecord& record : records) {
    for (const ExtendItem& item : record.extends) {
      if (!item.unit) continue;
      std::string key = format_unit_key(*item.unit);
      // An extends item was itself filed as a claim above, so the extending spec may appear among
      // the owners of the unit. Only a claim by another spec counts. If 001 plans u and 002
      // extends it with an unplanned reference, the owners of u are just 002, so V-017 is reported
      // on 002 and names 001.
      bool owned_elsewhere = false;
      if (const ClaimIndex::Group* owners = owned.find(key)) {
        for (const SpecRecord* owner : owned.claimants(*owners))
          if (owner->id != record.id) owned_elsewhere = true;
      }
      // A unit that no spec plans gives no V-017, even if nobody else owns it.
      const ClaimIndex::Group* planners = planned.find(key);
      if (owned_elsewhere || !planners) continue;
      out.push_back({"V-017",
                     Severity::Error,
                     fmt::format("spec '{}' extends unit '{}', which spec '{}' has only planned: "
                                 "there is nothing to extend until it is written",
                                 record.id, key, planned.claimants(*planners).front()->id),
                     record.spec_path,
                     {}});
    }
  }
}

}  // namespace brackwell
