#pragma once
// Equality of loaded values as their documents mean them: kinds and tags
// equal, sequences item by item, mappings by key whatever the order.

#include <string>
#include <unordered_map>

#include "core/support/value.h"

namespace brackwell {

// A mapping's entries by key, the later of two equal keys winning (what a
// JSON object means); keys of any kind are told apart by their rendering.
using EntryIndex = std::unordered_map<std::string, const MapEntry*>;
EntryIndex index_entries(const Value& mapping);

// Same kind and tag; date-times by their canonical form, NaN equal to NaN.
bool values_equal(const Value& a, const Value& b);

// Same keys, and for each key the two entries pass `same`.
template <class Same>
bool mappings_match(const Value& a, const Value& b, Same&& same) {
  const EntryIndex left = index_entries(a);
  const EntryIndex right = index_entries(b);
  if (left.size() != right.size()) return false;
  for (const auto& [rendered, entry] : left) {
    auto found = right.find(rendered);
    if (found == right.end() || !values_equal(entry->key, found->second->key)) return false;
    if (!same(*entry, *found->second)) return false;
  }
  return true;
}

}  // namespace brackwell
