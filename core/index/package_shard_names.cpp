#include "core/index/package_shard_names.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include <fmt/format.h>

#include "core/support/portable_path.h"
#include "core/support/text.h"

namespace brackwell {

std::vector<std::string> package_shard_stems(std::span<const PackageRecord> packages) {
  std::vector<std::string> stems;
  stems.reserve(packages.size());
  // Every package's own stem is reserved before any number is handed out, so
  // a package named web-2 keeps web-2 beside a pair named web.
  std::set<std::string> taken;
  for (const PackageRecord& package : packages) {
    stems.push_back(sanitize_file_stem(package.name));
    taken.insert(fold_ascii_case(stems.back()));
  }
  std::vector<size_t> by_path(packages.size());
  std::iota(by_path.begin(), by_path.end(), size_t{0});
  std::stable_sort(by_path.begin(), by_path.end(),
                   [&](size_t a, size_t b) { return packages[a].path < packages[b].path; });

  std::set<std::string> first_placed;
  // `taken` only grows, so the smallest free number of a stem never falls:
  // each stem's search goes on from where the last one stopped.
  std::map<std::string, unsigned> next_number;
  for (size_t i : by_path) {
    std::string folded = fold_ascii_case(stems[i]);
    if (first_placed.insert(folded).second) continue;
    unsigned& n = next_number.try_emplace(folded, 2u).first->second;
    for (;; ++n) {
      std::string candidate = fmt::format("{}-{}", stems[i], n);
      if (taken.insert(fold_ascii_case(candidate)).second) {
        stems[i] = std::move(candidate);
        break;
      }
    }
  }
  return stems;
}

}  // namespace brackwell
