/*
 * Compares two loaded values recursively; mappings are first indexed by rendered key, so entry
 * order does not count.
 */
#include "core/support/value_equal.h"

#include <algorithm>

#include "core/support/toml_parser.h"
#include "core/support/value_json.h"

namespace brackwell {

EntryIndex index_entries(const Value& mapping) {
  EntryIndex index;
  index.reserve(mapping.entries.size());
  // The index points into the mapping's own entries, so the mapping must outlive it and stay
  // unchanged.
  for (const MapEntry& entry : mapping.entries) index[render_yaml_key(entry.key)] = &entry;
  return index;
}

bool values_equal(const Value& a, const Value& b) {
  // Kinds are not converted: Int 1 and Float 1.0 are unequal.
  if (a.kind != b.kind || a.tag != b.tag) return false;
  switch (a.kind) {
    case ValueKind::DateTime:
      return a.datetime_kind == b.datetime_kind &&
             canonical_toml_datetime(a.text) == canonical_toml_datetime(b.text);
    case ValueKind::Sequence:
      // Given both ends, std::equal returns false for lists of different length.
      return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(),
                        values_equal);
    case ValueKind::Mapping:
      return mappings_match(a, b, [](const MapEntry& x, const MapEntry& y) {
        return values_equal(x.value, y.value);
      });
    default:
      return same_scalar_contents(a, b);
  }
}

}  // namespace brackwell
