/*
 * Reads the committed shards and rebuilds a CodebaseIndex from them. Spec and package shards are
 * parsed and checked for their schema version first; then their records are moved into the index
 * while their stored hashes are collected under labels. The inputs digest joins those labels
 * before the content hash is computed, and orphaned specs and untraced packages are derived last
 * from the sorted mappings. The first failure in any step ends the load, so a caller gets a
 * complete index or an error.
 */
#include "core/index/committed_index.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/derived/listing.h"
#include "core/index/content_hashes.h"
#include "core/index/freshness.h"
#include "core/index/index_build.h"
#include "core/index/index_files.h"
#include "core/support/schema_version.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// One bad file fails the whole directory, unlike the tally reader, which skips it. The reader and
// the shard type are parameters so that both shard kinds share the same parse and version check.
template <class Shard, class Read>
Result<std::vector<Shard>> read_shard_dir(const fs::path& dir, Read read) {
  auto files = list_committed_files(dir);
  if (!files) return fail(std::move(files.error()));
  std::vector<Shard> shards;
  shards.reserve(files->size());
  for (const DerivedFile& file : *files) {
    auto shard = read(file.bytes);
    if (!shard)
      return fail(CommandError::schema(
          fmt::format("invalid index shard {}: {}", file.name, shard.error())));
    // The version is checked before the shard is kept, so no shard of a refused schema reaches the
    // callers.
    if (auto gated = check_schema_version(kIndexSchema, shard->schema_version); !gated)
      return fail(std::move(gated.error()));
    shards.push_back(std::move(*shard));
  }
  return shards;
}

}  // namespace

Result<CommittedShards> read_committed_index(const Config& config, const fs::path& root) {
  auto dir = require_committed_index_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  auto specs = read_shard_dir<IndexSpecShard>(*dir / kSpecShardDir, read_index_spec_shard);
  if (!specs) return fail(std::move(specs.error()));
  auto packages =
      read_shard_dir<IndexPackageShard>(*dir / kPackageShardDir, read_index_package_shard);
  if (!packages) return fail(std::move(packages.error()));
  return CommittedShards{std::move(*specs), std::move(*packages)};
}

Result<CodebaseIndex> load_index_with_inputs(const Config& config, const fs::path& root) {
  auto shards = read_committed_index(config, root);
  if (!shards) return fail(std::move(shards.error()));

  // The shards are consumed from here on: their hashes and records are moved out, not copied.
  CodebaseIndex index;
  std::vector<LabelledDigest> labelled;
  for (IndexSpecShard& shard : shards->specs) {
    Diagnostics& diagnostics = index.diagnostics;
    diagnostics.warnings.insert(diagnostics.warnings.end(), shard.diagnostics.warnings.begin(),
                                shard.diagnostics.warnings.end());
    diagnostics.errors.insert(diagnostics.errors.end(), shard.diagnostics.errors.begin(),
                              shard.diagnostics.errors.end());
    // The label must be built before the mapping is moved on the next line, since it reads the
    // spec id. The hash is the one stored in the shard; it is not recomputed from the sources.
    labelled.push_back({"spec:" + shard.mapping.spec_id, std::move(shard.shard_hash)});
    index.traceability.mappings.push_back(std::move(shard.mapping));
  }
  std::stable_sort(
      index.traceability.mappings.begin(), index.traceability.mappings.end(),
      [](const TraceMapping& a, const TraceMapping& b) { return a.spec_id < b.spec_id; });

  // Sorting before the loop puts both the package records and their labels in path order, and
  // being stable it keeps file-name order for equal paths.
  std::stable_sort(shards->packages.begin(), shards->packages.end(),
                   [](const IndexPackageShard& a, const IndexPackageShard& b) {
                     return a.package.path < b.package.path;
                   });
  std::vector<PackageRecord> packages;
  packages.reserve(shards->packages.size());
  for (IndexPackageShard& shard : shards->packages) {
    // As with the specs, the label reads the path before the package is moved away.
    labelled.push_back({"package:" + shard.package.path, std::move(shard.shard_hash)});
    packages.push_back(std::move(shard.package));
  }

  auto inputs_path = committed_index_file(config, root, kInputsFileName);
  if (!inputs_path) return fail(std::move(inputs_path.error()));
  auto inputs_bytes = read_unlinked_file(*inputs_path);
  if (!inputs_bytes) return fail(std::move(inputs_bytes.error()));
  // An error from the read has already been returned; an empty optional merely leaves the "inputs"
  // label out, and the content hash then covers the shards alone.
  if (*inputs_bytes) {
    auto inputs = read_index_inputs(**inputs_bytes);
    if (!inputs)
      return fail(CommandError::schema(
          fmt::format("invalid index inputs {}: {}", kInputsFileName, inputs.error())));
    if (auto gated = check_schema_version(kIndexSchema, inputs->schema_version); !gated)
      return fail(std::move(gated.error()));
    // The digest is rebuilt with the function that digest_index_inputs also uses, so equal maps
    // give equal entries.
    labelled.push_back({"inputs", digest_input_map(inputs->inputs)});
  }

  // Schema, indexer id and version come from the running program and its config, not from the
  // committed files.
  index.schema_version = std::string(kIndexSchema.version);
  index.build.indexer_id = config.branding.indexer_id;
  index.build.indexer_version = std::string(kRunningVersion);
  // Not `= "."`: g++ 12 at -O3 reports a false -Wrestrict overlap in that
  // inlined copy (GCC bug 105329).
  index.build.repo_root.assign(1, '.');
  // This consumes the labels, so each one has to be added above.
  index.build.content_hash = compute_content_hash(std::move(labelled));
  auto slices = read_slices_document(config, root);
  if (!slices) return fail(std::move(slices.error()));
  index.build.slice_hashes = std::move(*slices);
  index.traceability.orphaned_specs = find_orphaned_specs(index.traceability.mappings);
  // Untraced packages are found while the local list is still whole; the next line moves it into
  // the index.
  index.traceability.untraced_code = find_untraced_packages(packages, index.traceability.mappings);
  index.packages = std::move(packages);
  return index;
}

}  // namespace brackwell
