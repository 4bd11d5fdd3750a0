#pragma once
// Which keys of a list repeat another: what inserting each into a set in
// turn would find, without a tree node a key. Short lists, the usual kind,
// are compared pairwise with nothing allocated; a longer one is sorted once,
// so that a list of any length stays n log n.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brackwell {

// One mark a position of a list.
class KeyMarks {
 public:
  explicit KeyMarks(size_t size) {
    if (size > 64) many_.assign(size, false);
  }
  bool operator[](size_t i) const { return many_.empty() ? (few_ >> i) & 1 : many_[i]; }
  void set(size_t i) {
    if (many_.empty())
      few_ |= uint64_t{1} << i;
    else
      many_[i] = true;
  }

 private:
  uint64_t few_ = 0;
  std::vector<bool> many_;  // beyond 64 positions
};

// `key_at(i)` gives position i's key (any type with == and <), or nullopt
// for a position that takes no part. With `all_alike` every counted
// position whose key another one has is marked; else each such position
// after the first of its key.
template <class KeyAt>
KeyMarks mark_repeated_keys(size_t size, KeyAt key_at, bool all_alike) {
  using Key = typename decltype(key_at(size_t{0}))::value_type;
  constexpr size_t kComparedInPlace = 16;
  KeyMarks marks(size);
  if (size <= kComparedInPlace) {
    std::optional<Key> keys[kComparedInPlace];
    for (size_t i = 0; i < size; ++i) keys[i] = key_at(i);
    for (size_t i = 1; i < size; ++i) {
      if (!keys[i]) continue;
      for (size_t j = 0; j < i; ++j) {
        if (!keys[j] || !(*keys[j] == *keys[i])) continue;
        marks.set(i);
        if (!all_alike) break;
        marks.set(j);
      }
    }
    return marks;
  }
  std::vector<std::pair<Key, size_t>> counted;
  counted.reserve(size);
  for (size_t i = 0; i < size; ++i)
    if (std::optional<Key> key = key_at(i)) counted.emplace_back(std::move(*key), i);
  // Equal keys stay in list order, so the first of each is the one unmarked.
  std::stable_sort(counted.begin(), counted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t k = 1; k < counted.size(); ++k) {
    if (!(counted[k].first == counted[k - 1].first)) continue;
    marks.set(counted[k].second);
    if (all_alike) marks.set(counted[k - 1].second);
  }
  return marks;
}

// repeated[i]: a counted j < i has the same key.
template <class KeyAt>
KeyMarks repeated_keys(size_t size, KeyAt key_at) {
  return mark_repeated_keys(size, key_at, false);
}

// shared[i]: another counted position has the same key.
template <class KeyAt>
KeyMarks shared_keys(size_t size, KeyAt key_at) {
  return mark_repeated_keys(size, key_at, true);
}

}  // namespace brackwell
