#pragma once
// Reading the committed index back from its shards and inputs.json, with
// the content hash rebuilt from what is committed. The readers do not ask
// whether the index is fresh: callers that need that check first.

#include <filesystem>
#include <vector>

#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"

namespace brackwell {

struct CommittedShards {
  std::vector<IndexSpecShard> specs;        // in file-name order
  std::vector<IndexPackageShard> packages;  // in file-name order
};

// Every shard parsed and of this build's index major, or the first failure:
// the missing index directory, "invalid index shard {}: {}", a schema
// version refused, a link refused, a file that cannot be read.
Result<CommittedShards> read_committed_index(const Config& config,
                                             const std::filesystem::path& root);

// The committed index as a CodebaseIndex: mappings by spec id, packages by
// path (of packages that share a shard file name, the first), the
// diagnostics in shard order, slices.json's hashes and the content hash over
// the committed shard hashes and inputs.json (left out when it cannot be
// read; refused when it is not a valid inputs document).
Result<CodebaseIndex> load_index_with_inputs(const Config& config,
                                             const std::filesystem::path& root);

}  // namespace brackwell
