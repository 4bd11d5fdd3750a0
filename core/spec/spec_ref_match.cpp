/*
 * Resolves a reference to one id by exact match first and by ordinal second. SpecRefMatcher takes
 * the ids one at a time and decides in finish(), while SpecRefIndex keeps them in lookup tables
 * for repeated queries; both give the same answer for the same ids.
 */
#include "core/spec/spec_ref_match.h"

#include <algorithm>

#include <fmt/format.h>

namespace brackwell {

std::string_view spec_ordinal(std::string_view id) {
  // An id without '-' is its own ordinal, as substr then takes the whole text.
  return id.substr(0, id.find('-'));
}

void SpecRefMatcher::offer(std::string_view id) {
  if (id == reference_) {
    exact_ = true;
  } else if (!exact_ && spec_ordinal(id) == reference_) {
    candidates_.emplace_back(id);
  }
}

SpecRefMatch SpecRefMatcher::finish() && {
  if (exact_) return SpecRefResolved{std::string(reference_)};
  std::sort(candidates_.begin(), candidates_.end());
  // The same id offered twice must not look ambiguous: "049" against "049-a" and "049-a" resolves.
  // unique needs the sort before it.
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  if (candidates_.empty()) return SpecRefUnknown{};
  if (candidates_.size() == 1) return SpecRefResolved{std::move(candidates_.front())};
  return SpecRefAmbiguous{std::move(candidates_)};
}

SpecRefMatch match_spec_ref_in_list(std::string_view reference,
                                    const std::vector<std::string>& ids) {
  SpecRefMatcher matcher(reference);
  for (const std::string& id : ids) matcher.offer(id);
  return std::move(matcher).finish();
}

void SpecRefIndex::add(std::string_view id) {
  // A repeated id is stopped here, so match() needs no removal of duplicates. An ordinal is
  // entered together with its first id, so its list is never empty.
  if (ids_.insert(id).second) by_ordinal_[spec_ordinal(id)].push_back(id);
}

SpecRefMatch SpecRefIndex::match(std::string_view reference) const {
  if (ids_.contains(reference)) return SpecRefResolved{std::string(reference)};
  auto found = by_ordinal_.find(reference);
  if (found == by_ordinal_.end()) return SpecRefUnknown{};
  std::vector<std::string> candidates(found->second.begin(), found->second.end());
  if (candidates.size() == 1) return SpecRefResolved{std::move(candidates.front())};
  std::sort(candidates.begin(), candidates.end());
  return SpecRefAmbiguous{std::move(candidates)};
}

std::string unresolved_spec_ref_message(std::string_view reference, const SpecRefMatch& match) {
  if (auto* ambiguous = std::get_if<SpecRefAmbiguous>(&match))
    return fmt::format("spec '{}' is ambiguous: {} specs share that ordinal ({})", reference,
                       ambiguous->ids.size(), fmt::join(ambiguous->ids, ", "));
  return fmt::format("spec '{}'", reference);
}

}  // namespace brackwell
