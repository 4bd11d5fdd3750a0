#pragma once
// The symbol tables of a repository's packages, their sources walked under
// the configuration's resolver exclusions and layout.

#include <filesystem>
#include <span>

#include "core/config/config.h"
#include "core/records/package_record.h"
#include "core/support/worker_pool.h"
#include "core/symbols/symbol_tables.h"

namespace brackwell {

SymbolTables build_package_symbol_tables(const Config& config, const std::filesystem::path& root,
                                         std::span<const PackageRecord> packages,
                                         WorkerPool& pool = shared_worker_pool());

}  // namespace brackwell
