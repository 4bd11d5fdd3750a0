#pragma once
// The committed index when a reader can use it: present, fresh and free of
// unresolved claims. Readers that merely profit from an index treat any
// other index as none.

#include <filesystem>
#include <optional>

#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"

namespace brackwell {

// None when the index directory is absent, or when the freshness check
// answers with a validation, not-found or stale error; any other failure
// (and a failure to load a fresh index) is returned.
Result<std::optional<CodebaseIndex>> load_committed_index(const Config& config,
                                                          const std::filesystem::path& root);

}  // namespace brackwell
