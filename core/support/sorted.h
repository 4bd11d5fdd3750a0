#pragma once
// Sorting what mostly comes sorted already: one pass finds it so, and then
// no sort runs.

#include <algorithm>

namespace brackwell {

template <class Range>
void sort_if_unsorted(Range& range) {
  if (!std::is_sorted(range.begin(), range.end())) std::sort(range.begin(), range.end());
}

}  // namespace brackwell
