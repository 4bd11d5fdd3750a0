#pragma once
// Comparing what the loader and the typed reader give, for tests and fuzz
// targets that read one text two ways.

#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/support/describe_value.h"
#include "core/support/value.h"

namespace brackwell::testing {

// The first difference between two loaded values, as a path and what
// differs there; empty when there is none.
inline std::string value_difference(const Value& a, const Value& b,
                                    const std::string& at = "root") {
  auto scalar = [](const Value& v) {
    return fmt::format("{}/{}/{}/{}/{}/{}/{}", static_cast<int>(v.kind), v.boolean, v.integer,
                       v.unsigned_integer, std::isnan(v.number) ? "nan" : format_float(v.number),
                       v.text, v.tag.value_or("(none)"));
  };
  if (scalar(a) != scalar(b)) return at + ": " + scalar(a) + " vs " + scalar(b);
  if (a.start != b.start || a.end != b.end) return at + ": marks";
  if (a.items.size() != b.items.size() || a.entries.size() != b.entries.size())
    return at + ": sizes";
  for (size_t i = 0; i < a.items.size(); ++i)
    if (auto d = value_difference(a.items[i], b.items[i], fmt::format("{}[{}]", at, i)); !d.empty())
      return d;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const std::string place = fmt::format("{}{{{}}}", at, i);
    if (auto d = value_difference(a.entries[i].key, b.entries[i].key, place + ".key"); !d.empty())
      return d;
    if (auto d = value_difference(a.entries[i].value, b.entries[i].value, place); !d.empty())
      return d;
  }
  return "";
}

// Whether two read values can be compared with ==: a vector or optional
// declares == whether or not its elements have one.
template <class T>
constexpr bool kComparable = std::equality_comparable<T>;
template <class T>
constexpr bool kComparable<std::vector<T>> = kComparable<T>;
template <class T>
constexpr bool kComparable<std::optional<T>> = kComparable<T>;

}  // namespace brackwell::testing
