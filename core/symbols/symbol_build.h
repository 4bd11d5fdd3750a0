#pragma once
// Building the symbol tables of a run from the packages and their source
// files: every file read once and parsed on all cores, and the per-file
// results merged side by side, in file order, so the tables do not depend on
// the thread count.

#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/config/config.h"
#include "core/records/package_record.h"
#include "core/support/worker_pool.h"
#include "core/symbols/rust_items.h"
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

// What the symbol builds of one run have parsed, so that a second build
// over a tree that shares most of its files with the first (the two ends of
// a change) parses only the files that differ. A file's result is reused
// when its path, the module it is read as and its bytes are all those of a
// file parsed before: extraction reads nothing but the file's own text.
class SymbolParseMemo {
 public:
  struct Entry {
    std::string bytes;
    SymbolCollector collector;  // sealed
    std::vector<RustModuleFile> follow;
  };
  // Nothing unless the key was kept with exactly these bytes.
  std::optional<Entry> find(const std::string& key, std::string_view bytes) const;
  void keep(std::string key, Entry entry);
  size_t size() const;

 private:
  mutable std::shared_mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};

// While it lives, every symbol build consults and fills `memo`. One at a
// time; the builds of a run are made one after another.
class ScopedSymbolParseMemo {
 public:
  explicit ScopedSymbolParseMemo(SymbolParseMemo& memo);
  ~ScopedSymbolParseMemo();
  ScopedSymbolParseMemo(const ScopedSymbolParseMemo&) = delete;
  ScopedSymbolParseMemo& operator=(const ScopedSymbolParseMemo&) = delete;

 private:
  SymbolParseMemo* previous_;
};

}  // namespace brackwell
