#pragma once
// The written-form rule of every declaration item: an absent optional member
// and an empty plain list are left out, never written as null or [].

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_write.h"

namespace brackwell {

inline void put_optional(Json& out, std::string_view key, const std::optional<std::string>& v) {
  if (v) out[std::string(key)] = *v;
}

inline void put_list(Json& out, std::string_view key, const std::vector<std::string>& v) {
  if (!v.empty()) out[std::string(key)] = v;
}

// For the optional lists whose presence is kept even when empty.
inline void put_optional_list(Json& out, std::string_view key,
                              const std::optional<std::vector<std::string>>& v) {
  if (v) out[std::string(key)] = *v;
}

}  // namespace brackwell
