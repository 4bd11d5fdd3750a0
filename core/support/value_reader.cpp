#include "core/support/value_reader.h"

namespace brackwell {

void WordList::add(std::string spelling, size_t value) {
  spellings.push_back(std::move(spelling));
  value_of.push_back(value);
  if (value >= value_count) value_count = value + 1;
}

long WordList::find(std::string_view word) const {
  for (size_t i = 0; i < spellings.size(); ++i)
    if (spellings[i] == word) return static_cast<long>(value_of[i]);
  return -1;
}

long RecordShape::find(std::string_view key) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return static_cast<long>(i);
    for (const std::string& alias : fields[i].aliases)
      if (alias == key) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace brackwell
