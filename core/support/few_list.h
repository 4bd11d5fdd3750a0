#pragma once
// A list of small plain items (pointers, positions) that holds its first few
// in place: the lists a read keeps for the length of one call are mostly
// that short, and then cost no allocation.

#include <cstddef>
#include <span>
#include <vector>

namespace brackwell {

template <class T, size_t N>
class FewList {
 public:
  FewList() = default;
  FewList(const FewList&) = delete;
  FewList& operator=(const FewList&) = delete;

  void push_back(T item) {
    if (many_.empty() && count_ < N) {
      few_[count_++] = item;
      return;
    }
    if (many_.empty()) many_.assign(few_, few_ + count_);
    many_.push_back(item);
  }
  std::span<const T> items() const {
    if (!many_.empty()) return many_;
    return std::span<const T>(few_, count_);
  }
  size_t size() const { return items().size(); }

 private:
  T few_[N]{};
  size_t count_ = 0;
  std::vector<T> many_;  // all of them, once there are more than N
};

}  // namespace brackwell
