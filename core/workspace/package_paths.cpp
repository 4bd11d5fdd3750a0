#include "core/workspace/package_paths.h"

namespace brackwell {
namespace {

std::string_view folder_of(const PackageRecord& package) {
  std::string_view folder = package.path;
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return folder;
}

}  // namespace

PackagePaths::PackagePaths(const std::vector<PackageRecord>& packages) : packages_(&packages) {
  for (size_t i = 0; i < packages.size(); ++i) {
    const std::string_view folder = folder_of(packages[i]);
    if (folder.empty() || folder == ".")
      root_.push_back(i);
    else
      by_folder_[folder].push_back(i);
  }
}

bool PackagePaths::holds(std::string_view path) const {
  if (!root_.empty()) return true;
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/' && by_folder_.contains(path.substr(0, i))) return true;
  return false;
}

const PackageRecord* PackagePaths::innermost(std::string_view path) const {
  const PackageRecord* best = nullptr;
  size_t best_length = 0;
  // Holders come root first, then by growing folder, each folder's in the
  // packages' order: the last of the longest is the one kept.
  for_each_holder(path, [&](const PackageRecord& package) {
    const size_t length = folder_of(package).size();
    if (!best || length > best_length || (length == best_length && &package > best)) {
      best = &package;
      best_length = length;
    }
  });
  return best;
}

}  // namespace brackwell
