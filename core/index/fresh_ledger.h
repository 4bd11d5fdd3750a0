#pragma once
// What the readers that judge paths against the committed ownership need:
// the committed index proven fresh first, then the committed registry and
// index loaded.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

struct FreshLedger {
  RegistryDocument registry;
  CodebaseIndex index;
};

// The stale error, or the validation error of unresolved claims, comes
// before the registry is read.
// `submodules`: as check_index_freshness takes them.
Result<FreshLedger> load_fresh_ledger(const Config& config, const std::filesystem::path& root,
                                      const std::vector<std::string>& submodules = {});

}  // namespace brackwell
