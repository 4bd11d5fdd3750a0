#pragma once
// The committed registry read back: every shard of `by-spec` parsed and
// version-gated, the records sorted by id, and the corpus-wide checks run
// again over them, so a reader sees the registry's validation picture
// without the spec sources.

#include <filesystem>
#include <vector>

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

// The same document from shards already in memory, as the committed files
// would read back when they hold exactly these shards' bytes (a registry
// `check` has just found fresh): no shard is read or parsed again.
RegistryDocument registry_from_shards(const Config& config, std::vector<RegistrySpecShard> shards);

// The committed records for a reader that does without them: none when the
// registry cannot be loaded, but a refusal (a link on the way to it) stands,
// so that no answer quietly leaves out what a link hides.
Result<std::vector<SpecRecord>> load_registry_records_if_any(const Config& config,
                                                             const std::filesystem::path& root);

}  // namespace brackwell
