#pragma once
// Shape tests of the ids a spec declares.

#include <optional>
#include <string_view>
#include <vector>

#include "core/support/repeated_keys.h"

namespace brackwell {

// ^[0-9]{3}-[a-z0-9]+(-[a-z0-9]+)*$
bool matches_spec_id_shape(std::string_view text);

// ^[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*$, ASCII only: obligation and
// traceability ids.
bool is_relation_id(std::string_view text);

// The items whose id repeats an earlier one's; only a well-formed id can be
// declared twice.
template <class Item>
KeyMarks repeated_relation_ids(const std::vector<Item>& items) {
  return repeated_keys(items.size(), [&](size_t i) -> std::optional<std::string_view> {
    if (!is_relation_id(items[i].id)) return std::nullopt;
    return items[i].id;
  });
}

}  // namespace brackwell
