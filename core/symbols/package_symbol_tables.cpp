/*
 * Works in two steps on the caller's pool: the packages' sources are collected first, with
 * excluded paths tested against the root, and the tables are then built from that list alone.
 */
#include "core/symbols/package_symbol_tables.h"

#include "core/symbols/symbol_build.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {

SymbolTables build_package_symbol_tables(const Config& config, const std::filesystem::path& root,
                                         std::span<const PackageRecord> packages,
                                         WorkerPool& pool) {
  const auto& exclusions = config.index.resolver_exclusions;
  // Captures the root and the exclusion list by reference, so the test must not be kept after
  // either is gone.
  ExcludedPathTest excluded = [&](const std::filesystem::path& path) {
    return has_excluded_component(root, path, exclusions);
  };
  std::vector<PackageSources> sources =
      collect_symbol_sources(root, packages, excluded, config.layout, pool);
  return build_symbol_tables(root, sources, pool);
}

}  // namespace brackwell
