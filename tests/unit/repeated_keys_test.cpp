/*
 * Compares repeated_keys and shared_keys with plain set and multiset counting over generated keys.
 * The first marks a key's second and later positions, the second marks all positions of a key that
 * occurs more than once. Positions without a key are marked by neither.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/repeated_keys.h"

namespace brackwell {
namespace {

// Keys drawn from a few words, some positions left out, at lengths on both
// sides of the pairwise and the bit-set limits.
std::vector<std::optional<std::string>> sample(size_t size, size_t seed) {
  static const char* const kWords[] = {"a", "b", "INV-1", "INV-10", "trace-2", ""};
  std::vector<std::optional<std::string>> keys;
  for (size_t i = 0; i < size; ++i) {
    // Six picks choose a word and 6 leaves the position out; the empty word is still a real key.
    // Seed 0 gives "a" throughout, while seed 1 starts with none, "a", "INV-10".
    const size_t pick = (i * 7 + seed * 13 + i * i * seed) % 7;
    if (pick == 6)
      keys.emplace_back(std::nullopt);
    else
      keys.emplace_back(kWords[pick]);
  }
  return keys;
}

TEST(RepeatedKeys, MarksWhatASetInTurnWouldFind) {
  for (size_t size : {0, 1, 2, 5, 16, 17, 40, 64, 65, 200}) {
    for (size_t seed = 0; seed < 4; ++seed) {
      const auto keys = sample(size, seed);
      auto key_at = [&](size_t i) -> std::optional<std::string_view> {
        if (!keys[i]) return std::nullopt;
        return std::string_view(*keys[i]);
      };
      const KeyMarks repeated = repeated_keys(size, key_at);
      const KeyMarks shared = shared_keys(size, key_at);
      std::set<std::string> seen;
      std::multiset<std::string> all;
      for (const auto& key : keys)
        if (key) all.insert(*key);
      for (size_t i = 0; i < size; ++i) {
        const bool counted = keys[i].has_value();
        // Testing counted first avoids reading an absent key. The insert must run once per
        // position, in order, since seen carries over.
        EXPECT_EQ(repeated[i], counted && !seen.insert(*keys[i]).second)
            << "size " << size << " seed " << seed << " at " << i;
        EXPECT_EQ(shared[i], counted && all.count(*keys[i]) > 1)
            << "size " << size << " seed " << seed << " at " << i;
      }
    }
  }
}

TEST(RepeatedKeys, ComparesPairsAsWholeKeys) {
  const std::vector<std::pair<std::string_view, int>> pairs = {
      {"x#A", 1}, {"x#A", 2}, {"x#B", 1}, {"x#A", 1}};
  const KeyMarks shared = shared_keys(
      pairs.size(),
      [&](size_t i) -> std::optional<std::pair<std::string_view, int>> { return pairs[i]; });
  EXPECT_TRUE(shared[0]);
  EXPECT_FALSE(shared[1]);
  EXPECT_FALSE(shared[2]);
  EXPECT_TRUE(shared[3]);
}

}  // namespace
}  // namespace brackwell
