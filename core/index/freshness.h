#pragma once
// Whether the committed index is still what the corpus and the tree give:
// the index recomputed in memory, every file `index` would write compared
// byte for byte with the committed one. Staleness (run `index` again) and
// unresolved claims (a claim names a unit that is not there, which no run of
// `index` clears) are kept apart.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config.h"
#include "core/derived/derived_tree.h"
#include "core/index/index_build.h"
#include "core/support/command_error.h"

namespace brackwell {

struct UnresolvedClaim {
  std::string spec_id;
  std::string code;  // I-003 to I-009
  std::string message;
  std::string shard_path;  // "by-spec/<spec id>.json"
  std::optional<std::string> path;
  bool implementation_complete = false;
  bool operator==(const UnresolvedClaim&) const = default;
};

struct IndexFreshness {
  std::vector<UnresolvedClaim> unresolved_claims;  // by spec id, code, message
  std::vector<std::string> stale_files;            // difference lines
  std::vector<std::string> blocked_files;          // differences on shards that carry a claim
  size_t shard_count = 0;                          // spec plus package shards recomputed
  // The build's near-miss comment headers, when they were asked for.
  std::optional<std::vector<NearMissHeader>> near_miss_headers;
  // The build's walk of each package, when it was asked for.
  std::optional<std::vector<PackageListing>> package_listing;
  bool operator==(const IndexFreshness&) const = default;
};

// "I-00" and a digit from 3 to 9: a claimed unit that does not resolve.
bool is_unresolved_unit_code(std::string_view code);

// `submodules` names the submodules' directories of a tree written out
// from a revision, which hold none of their files (submodule_freshness.h).
Result<IndexFreshness> check_index_freshness(const Config& config,
                                             const std::filesystem::path& root,
                                             unsigned threads = 0,
                                             const std::vector<std::string>& submodules = {});
// The same, the index built with `options`.
Result<IndexFreshness> check_index_freshness(const Config& config,
                                             const std::filesystem::path& root,
                                             const IndexBuildOptions& options);

// The freshness of an index already computed.
Result<IndexFreshness> compare_index_build(const Config& config, const std::filesystem::path& root,
                                           const IndexBuildOutput& build,
                                           const std::vector<std::string>& submodules = {});

// "missing", "modified" and "orphaned" lines of the by-spec and by-package
// directories, then the line of inputs.json, if any.
Result<std::vector<std::string>> compare_committed_index(const Config& config,
                                                         const std::filesystem::path& root,
                                                         const IndexBuildOutput& build);

// Expected files in name order ("missing {label}/{name}", "modified
// {label}/{name}"), then the committed files nothing expects ("orphaned
// ..."). A differing file of another index major fails the comparison.
Result<std::vector<std::string>> classify_shard_files(const std::filesystem::path& dir,
                                                      std::string_view label,
                                                      const std::vector<DerivedFile>& expected);

// The committed slice hashes; empty when slices.json cannot be read. A link
// on the way to it is refused (committed_derived_path).
Result<std::map<std::string, std::string>> read_slices_document(const Config& config,
                                                                const std::filesystem::path& root);

struct SliceDifference {
  std::string committed;  // or "(no committed sliceHashes entry)"
  std::string computed;
};
// Nothing when the slice's hash equals the committed one.
Result<std::optional<SliceDifference>> check_index_slice(const Config& config,
                                                         const std::filesystem::path& root,
                                                         const std::string& slice);

}  // namespace brackwell
