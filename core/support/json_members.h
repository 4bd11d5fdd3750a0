#pragma once
// The written-form rule of the persisted records: an absent optional member
// and an empty list or map are left out, never written as null, [] or {}.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_value.h"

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

// Each item through `write`, in list order; [] for an empty list.
template <class T, class Write>
Json list_json(const std::vector<T>& items, Write write) {
  Json list = Json::array();
  for (const T& item : items) list.push_back(write(item));
  return list;
}

// Left out when empty.
template <class T, class Write>
void put_records(Json& out, std::string_view key, const std::vector<T>& items, Write write) {
  if (!items.empty()) out[std::string(key)] = list_json(items, write);
}

template <class V, class C>
void put_map(Json& out, std::string_view key, const std::map<std::string, V, C>& entries) {
  if (entries.empty()) return;
  Json object = Json::object();
  for (const auto& [k, v] : entries) object[k] = v;
  out[std::string(key)] = std::move(object);
}

}  // namespace brackwell
