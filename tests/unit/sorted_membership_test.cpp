#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/sorted.h"

namespace brackwell {
namespace {

// Against a search of the whole list for every value: lists of every
// length up to 40 with repeated values, asked in order (the case it is
// made for, with long jumps and short steps), backwards, and at random.
TEST(SortedMembership, AnswersAsASearchOfTheWholeListInAnyOrderOfAsking) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<int> sorted(static_cast<size_t>(round % 41));
    for (int& value : sorted) value = static_cast<int>(random() % 60);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> asked(static_cast<size_t>(random() % 80));
    for (int& value : asked) value = static_cast<int>(random() % 64) - 2;
    if (round % 3 == 0) std::sort(asked.begin(), asked.end());
    if (round % 3 == 1) std::sort(asked.rbegin(), asked.rend());
    SortedMembership<int> membership(sorted);
    for (int value : asked)
      ASSERT_EQ(membership.contains(value), std::binary_search(sorted.begin(), sorted.end(), value))
          << "round " << round << " value " << value;
  }
}

}  // namespace
}  // namespace brackwell
