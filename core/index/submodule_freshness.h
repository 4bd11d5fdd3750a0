#pragma once
// A tree written out from a revision holds each submodule's commit as an
// empty directory: what the index read below it in a checkout cannot be read
// again there. A difference that only those missing files explain is no
// staleness; the rest of the shard must still agree with the tree.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/index/freshness.h"
#include "core/index/index_build.h"
#include "core/support/command_error.h"

namespace brackwell {

// Whether path is the directory dir or lies below it.
bool is_at_or_below(std::string_view path, std::string_view dir);

// Removes from lines (compare_committed_index's) each one whose committed
// file agrees with the computed one once everything at or below the
// submodules is left out of both, and from claims each unresolved claim on a
// path there that the committed shard does not carry too.
Result<void> excuse_submodule_differences(const Config& config, const std::filesystem::path& root,
                                          const IndexBuildOutput& build,
                                          const std::vector<std::string>& submodules,
                                          std::vector<std::string>& lines,
                                          std::vector<UnresolvedClaim>& claims);

}  // namespace brackwell
