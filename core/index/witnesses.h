#pragma once
// Which claimed files some content hash of the index covers: a file outside
// every hash can change without staling any shard.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/records/index_records.h"

namespace brackwell {

// Spec files, files of spanned units, package manifests, brackwell.toml and
// the extra hashed inputs outside the state directory.
std::set<std::string> collect_hashed_paths(const Config& config, const std::filesystem::path& root,
                                           const CodebaseIndex& index);

// A claimed file that no content hash of the index covers.
struct UnwitnessedClaim {
  std::string spec;
  std::string path;
  bool allowed = false;  // matched by a glob of `[lint] unwitnessed_allowed`
  auto operator<=>(const UnwitnessedClaim&) const = default;
};

// Of the owning units' locations: existing regular files inside the
// repository that are neither hashed nor in the state directory; by spec,
// path and flag, each once.
std::vector<UnwitnessedClaim> find_unwitnessed_claims(const Config& config,
                                                      const std::filesystem::path& root,
                                                      const CodebaseIndex& index);

}  // namespace brackwell
