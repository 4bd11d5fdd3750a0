#pragma once
// Sorting what mostly comes sorted already: one pass finds it so, and then
// no sort runs. Asking a sorted list of many values that come in order.

#include <algorithm>
#include <vector>

namespace brackwell {

template <class Range>
void sort_if_unsorted(Range& range) {
  if (!std::is_sorted(range.begin(), range.end())) std::sort(range.begin(), range.end());
}

// Whether a sorted vector holds each value asked. Values asked in order
// cost a step along the vector each, values out of order a search.
template <class T>
class SortedMembership {
 public:
  explicit SortedMembership(const std::vector<T>& sorted) : sorted_(sorted) {}
  template <class Value>
  bool contains(const Value& value) {
    // Everything before the place stands below the last value asked.
    if (at_ > 0 && !(sorted_[at_ - 1] < value)) at_ = 0;
    if (at_ < sorted_.size() && sorted_[at_] < value) {
      // A long way ahead, a search; near, a few steps.
      if (at_ + 8 < sorted_.size() && sorted_[at_ + 8] < value)
        at_ = static_cast<size_t>(
            std::lower_bound(sorted_.begin() + static_cast<std::ptrdiff_t>(at_ + 8), sorted_.end(),
                             value) -
            sorted_.begin());
      else
        while (at_ < sorted_.size() && sorted_[at_] < value) ++at_;
    }
    return at_ < sorted_.size() && !(value < sorted_[at_]);
  }

 private:
  const std::vector<T>& sorted_;
  size_t at_ = 0;
};

}  // namespace brackwell
