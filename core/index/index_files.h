#pragma once
// Where the committed index lies and the exact bytes of its files: a shard
// for each spec in `by-spec`, one for each package in `by-package`, `inputs.json`, and
// `slices.json` when slices are declared.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/derived/derived_tree.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"

namespace brackwell {

inline constexpr std::string_view kIndexDirName = "codebase-index";
inline constexpr std::string_view kSpecShardDir = "by-spec";
inline constexpr std::string_view kPackageShardDir = "by-package";
inline constexpr std::string_view kInputsFileName = "inputs.json";
inline constexpr std::string_view kSlicesFileName = "slices.json";
inline constexpr std::string_view kLegacyIndexFileName = "index.json";

// <root>/<derived_dir>/codebase-index; a derived_dir naming the root is a
// config error.
Result<std::filesystem::path> codebase_index_dir(const Config& config,
                                                 const std::filesystem::path& root);
Result<std::filesystem::path> slices_document_path(const Config& config,
                                                   const std::filesystem::path& root);

// <root>/<derived_dir>/codebase-index/<name> for a reader, a link on the way
// refused (committed_derived_path).
Result<std::filesystem::path> committed_index_file(const Config& config,
                                                   const std::filesystem::path& root,
                                                   std::string_view name);

// The index directory when something is there (a link on the way is
// refused: committed_derived_path); otherwise the io error that tells to
// run `brackwell index` first.
Result<std::filesystem::path> require_committed_index_dir(const Config& config,
                                                          const std::filesystem::path& root);

// The `.json` files of a committed shard directory, as list_dir_entries
// gives them, but a symbolic link there, or the directory being one, is
// refused: the derived tree holds only what the index writes.
Result<std::vector<DerivedFile>> list_committed_files(const std::filesystem::path& dir);

struct IndexShardFiles {
  std::vector<DerivedFile> by_spec;     // "<spec id>.json"
  std::vector<DerivedFile> by_package;  // "<package shard stem>.json"
};

Result<IndexShardFiles> serialize_index_shards(
    const std::vector<IndexSpecShard>& spec_shards,
    const std::vector<IndexPackageShard>& package_shards);
Result<DerivedFile> serialize_inputs_document(const IndexInputs& inputs);

struct IndexBuildOutput;

// Everything `index` writes: the two shard directories (other `.json` files
// pruned), inputs.json, slices.json or its removal, and the removal of the
// legacy index.json. Rendered whole before anything is written.
Result<DerivedTree> plan_index_tree(const Config& config, const std::filesystem::path& root,
                                    const IndexBuildOutput& build);

}  // namespace brackwell
