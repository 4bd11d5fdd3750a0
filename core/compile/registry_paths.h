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

}  // namespace brackwell
