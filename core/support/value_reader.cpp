/*
 * Looks up enumeration words and record keys by linear scan, giving a position or -1 when nothing
 * matches.
 */
#include "core/support/value_reader.h"

namespace brackwell {

void WordList::add(std::string spelling, size_t value) {
  spellings.push_back(std::move(spelling));
  value_of.push_back(value);
  // Keeps the count one past the highest value: spellings added with values 0, 0 and 1 leave it at
  // 2.
  if (value >= value_count) value_count = value + 1;
}

long WordList::find(std::string_view word) const {
  for (size_t i = 0; i < spellings.size(); ++i)
    if (spellings[i] == word) return static_cast<long>(value_of[i]);
  return -1;
}

namespace {

// Whether `text` is `key`; most keys differ in length or first byte, which
// rules them out before a whole compare.
inline bool same_key(const std::string& text, std::string_view key) {
  // The empty test comes first because key[0] may not be read on an empty view.
  return text.size() == key.size() && (key.empty() || text[0] == key[0]) && text == key;
}

inline bool field_named(const FieldShape& field, std::string_view key) {
  if (same_key(field.key, key)) return true;
  for (const std::string& alias : field.aliases)
    if (same_key(alias, key)) return true;
  return false;
}

}  // namespace

bool RecordShape::names(size_t field, std::string_view key) const {
  return field_named(fields[field], key);
}

long RecordShape::find(std::string_view key) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (field_named(fields[i], key)) return static_cast<long>(i);
  return -1;
}

long RecordShape::find(std::string_view key, size_t expected) const {
  // If two fields could share a key, a search from the middle might return the later one, so it
  // starts at field 0 instead.
  if (!distinct_keys || expected >= fields.size()) return find(key);
  for (size_t i = expected; i < fields.size(); ++i)
    if (field_named(fields[i], key)) return static_cast<long>(i);
  // Wraps round to the fields passed over: with five fields and expected 3, the order is 3, 4, 0,
  // 1, 2.
  for (size_t i = 0; i < expected; ++i)
    if (field_named(fields[i], key)) return static_cast<long>(i);
  return -1;
}

}  // namespace brackwell
