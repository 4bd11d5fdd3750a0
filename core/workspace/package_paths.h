#pragma once
// The packages of an index by folder: which of them hold a path, found with
// a look-up per folder above the path rather than a pass over every package,
// for asking of many paths.

#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records/index_records.h"

namespace brackwell {

class PackagePaths {
 public:
  // `packages` must outlive this.
  explicit PackagePaths(const std::vector<PackageRecord>& packages);

  // Some package holds the path: its folder is the root or lies above it.
  bool holds(std::string_view path) const;
  // The innermost package holding the path, by the length of its folder
  // without trailing '/'; of equal lengths the later one; null when none.
  const PackageRecord* innermost(std::string_view path) const;
  // Calls `take` with each package holding the path, root ones first.
  template <class Take>
  void for_each_holder(std::string_view path, Take&& take) const {
    for (size_t at : root_) take((*packages_)[at]);
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] != '/' || i == 0) continue;
      if (auto found = by_folder_.find(path.substr(0, i)); found != by_folder_.end())
        for (size_t at : found->second) take((*packages_)[at]);
    }
  }

 private:
  const std::vector<PackageRecord>* packages_;
  std::vector<size_t> root_;  // folder "" or "."
  std::unordered_map<std::string_view, std::vector<size_t>> by_folder_;
};

}  // namespace brackwell
