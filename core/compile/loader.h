#pragma once
// The committed registry read back: every shard of `by-spec` parsed and
// version-gated, the records sorted by id, and the corpus-wide checks run
// again over them, so a reader sees the registry's validation picture
// without the spec sources.

#include <filesystem>

#include "core/config/config.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

// io when the registry directory or a file cannot be read; schema when a
// shard does not read or its version is not one this build understands.
// The shards are parsed on `workers` threads (0: one per core), with the
// same result.
Result<RegistryDocument> load_registry(const Config& config, const std::filesystem::path& root,
                                       size_t workers = 0);

}  // namespace brackwell
