#pragma once
// Where the committed registry lies: <root>/<derived_dir>/spec-registry.

#include <filesystem>

#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell {

// A derived_dir that names the root itself is refused (config error), so no
// writer ever prunes the repository's own files.
Result<std::filesystem::path> registry_dir_path(const Config& config,
                                                const std::filesystem::path& root);
// Its `by-spec` directory, which holds one shard file for each spec.
Result<std::filesystem::path> registry_shard_dir_path(const Config& config,
                                                      const std::filesystem::path& root);

// The same two for a reader of the committed registry: a link out on the
// way to the derived directory, or any link below it, is refused
// (committed_derived_path), so that no verdict judges a copy kept elsewhere.
Result<std::filesystem::path> committed_registry_dir(const Config& config,
                                                     const std::filesystem::path& root);
Result<std::filesystem::path> committed_shard_dir(const Config& config,
                                                  const std::filesystem::path& root);

}  // namespace brackwell
