#pragma once
// Building the symbol tables of a run from the packages and their source
// files: every file read once and parsed on all cores, and the per-file
// results merged side by side, in file order, so the tables do not depend on
// the thread count.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/records/package_record.h"
#include "core/support/worker_pool.h"
#include "core/symbols/symbol_tables.h"

namespace brackwell {

// True for a path the walks leave out: one with a component named in the
// resolver exclusions, compared against the path below the repository root.
using ExcludedPathTest = std::function<bool(const std::filesystem::path&)>;

// Appends the files below the directory whose extension is one of the list
// (exact, case-sensitive), depth first in sorted entry order. Links are
// followed, but a directory already on the way down is not entered again.
// Excluded paths and the state directory are skipped. Never fails.
void walk_source_files(const std::filesystem::path& directory,
                       std::span<const std::string_view> extensions,
                       const std::filesystem::path& root, const ExcludedPathTest& excluded,
                       const LayoutConfig& layout, std::vector<std::filesystem::path>& files,
                       WorkerPool& pool = shared_worker_pool());

// The files of one package that the symbol build reads, sorted by path.
struct PackageSources {
  PackageRecord package;
  std::vector<std::filesystem::path> files;
  // What ids start with: the crate name (`[lib] name`, else the package name
  // with "-" as "_") or the npm package name as written.
  std::string head;
  // Module segments are taken below this directory: the package's, or the
  // crate's source directory.
  std::filesystem::path segments_dir;
  // The crate's declared root file, which is the crate whatever its name.
  std::optional<std::filesystem::path> crate_root;
};

// For each package in order: the .ts and .tsx files of an npm package's
// directory, or the .rs files of a Cargo package's library directory (the
// one that holds its `[lib] path`, else src).
std::vector<PackageSources> collect_symbol_sources(const std::filesystem::path& root,
                                                   std::span<const PackageRecord> packages,
                                                   const ExcludedPathTest& excluded,
                                                   const LayoutConfig& layout,
                                                   WorkerPool& pool = shared_worker_pool());

// Never fails: a file that cannot be read or parsed is skipped (a Rust file
// that does not parse keeps its module entry). `threads` 0 means one per
// core.
SymbolTables build_symbol_tables(const std::filesystem::path& root,
                                 std::span<const PackageSources> packages, unsigned threads = 0);
SymbolTables build_symbol_tables(const std::filesystem::path& root,
                                 std::span<const PackageSources> packages, WorkerPool& pool);

}  // namespace brackwell
