#pragma once
// Shape tests of the ids a spec declares.

#include <string_view>

namespace brackwell {

// ^[0-9]{3}-[a-z0-9]+(-[a-z0-9]+)*$
bool matches_spec_id_shape(std::string_view text);

// ^[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*$, ASCII only: obligation and
// traceability ids.
bool is_relation_id(std::string_view text);

}  // namespace brackwell
