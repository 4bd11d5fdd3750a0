#pragma once
// The committed registry and codebase index, read only once the index is
// proved fresh against the working tree: what every answer about who owns
// a path reads, so that none is given from a stale index.

#include <filesystem>

#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

struct FreshOwnership {
  RegistryDocument registry;
  CodebaseIndex index;
};

// The freshness check's stale or validation error, or the loaders' errors.
Result<FreshOwnership> load_fresh_ownership(const Config& config,
                                            const std::filesystem::path& root);

}  // namespace brackwell
