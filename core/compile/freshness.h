#pragma once
// Whether the committed shard files are exactly those a fresh compile writes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/derived/derived_tree.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

struct RegistryFreshness {
  bool fresh = true;
  // Only when stale: "{} shard(s) matching the corpus" and the difference
  // report, which callers that refuse a stale registry carry as a stale error.
  std::string expected;
  std::string actual;

  bool operator==(const RegistryFreshness&) const = default;
};

// Compares two sets of (name, bytes); "missing", "modified" and "orphaned"
// lines sorted as whole texts, at most 20 of them shown.
RegistryFreshness compare_shard_files(const std::vector<DerivedFile>& expected,
                                      const std::vector<DerivedFile>& committed);

// The expected files against the `by-spec` directory of the committed
// registry; a missing directory holds nothing. A file with a source is made
// as it is compared: whole when the source makes it so, else compared with
// the committed one as both are made and read. Read on `workers` threads
// (0: one per core), with the same answer.
Result<RegistryFreshness> check_shard_freshness(const Config& config,
                                                const std::filesystem::path& root,
                                                const std::vector<DerivedFile>& expected,
                                                size_t workers = 0);

// The shard files a compile of these shards writes against the committed
// ones; a rendering or reading failure tells nothing about freshness.
// `workers` as for render_shard_files.
Result<RegistryFreshness> check_registry_freshness(const Config& config,
                                                   const std::filesystem::path& root,
                                                   const std::vector<RegistrySpecShard>& shards,
                                                   size_t workers = 0);

}  // namespace brackwell
