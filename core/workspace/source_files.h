#pragma once
// The source files of a package directory: the walk shared by the index's
// source reader and the package territories.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/support/worker_pool.h"

namespace brackwell {

// The text after the last '.' of the file name, when that '.' is not its
// first character; nothing otherwise.
std::string_view file_extension(std::string_view path);

// One of "rs", "ts", "tsx", "js", "jsx", "go", "py", "sh", compared exactly.
bool has_source_extension(std::string_view path);

// A component of the path (relative to the root) is an excluded name, or its
// relative form lies in the state or the derived directory.
bool is_walk_excluded(const std::filesystem::path& root, const std::filesystem::path& path,
                      const std::vector<std::string>& exclusions, const LayoutConfig& layout);

// Appends, depth first in name order, the files below dir that have a source
// extension, skipping what is_walk_excluded excludes. Linked directories are
// walked too, but never one that is already open on the current path, so a
// link to an ancestor cannot loop. Never fails.
void collect_source_files(const std::filesystem::path& dir, const std::filesystem::path& root,
                          const std::vector<std::string>& exclusions, const LayoutConfig& layout,
                          std::vector<std::filesystem::path>& out,
                          WorkerPool& pool = shared_worker_pool());

// What collect_source_files listed below one package's directory,
// repository-relative and sorted: kept by a walk for a later reader of the
// same tree, which need not walk it again.
struct PackageListing {
  std::string package_path;
  std::vector<std::string> files;
  bool operator==(const PackageListing&) const = default;
};

}  // namespace brackwell
