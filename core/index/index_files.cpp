/*
 * Locates the committed index and turns a finished build into a plan of file writes and removals.
 * Code that writes starts from codebase_index_dir and slices_document_path, while readers go
 * through committed_derived_path, which refuses links on the way. plan_index_tree renders the
 * shards, the inputs and the slices to bytes and gathers them in one DerivedTree, so a rendering
 * that fails returns an error before there is a plan to carry out.
 */
#include "core/index/index_files.h"

#include <cerrno>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/derived/derived_dir.h"
#include "core/derived/listing.h"
#include "core/index/index_build.h"
#include "core/index/package_shard_names.h"
#include "core/records/index_render.h"
#include "core/support/worker_pool.h"
#include "core/workspace/link_guard.h"

namespace brackwell {
namespace fs = std::filesystem;

Result<fs::path> codebase_index_dir(const Config& config, const fs::path& root) {
  auto derived = derived_dir_path(root, config.layout.derived_dir);
  if (!derived) return fail(std::move(derived.error()));
  return *derived / kIndexDirName;
}

Result<fs::path> slices_document_path(const Config& config, const fs::path& root) {
  auto dir = codebase_index_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  return *dir / kSlicesFileName;
}

Result<fs::path> committed_index_file(const Config& config, const fs::path& root,
                                      std::string_view name) {
  return committed_derived_path(config, root, fmt::format("{}/{}", kIndexDirName, name));
}

Result<fs::path> require_committed_index_dir(const Config& config, const fs::path& root) {
  auto dir = committed_derived_path(config, root, kIndexDirName);
  if (!dir) return fail(std::move(dir.error()));
  struct stat st;
  // lstat looks at the entry itself and does not follow a link. Whatever makes it fail, the caller
  // gets the message with the hint to run the index command.
  if (::lstat(dir->c_str(), &st) != 0)
    return fail(CommandError::io(
        fmt::format("read {} (run `brackwell index` first?): not found", dir->string())));
  return dir;
}

Result<std::vector<DerivedFile>> list_committed_files(const fs::path& dir) {
  return list_dir_entries(dir, LinkEntries::Refuse);
}

Result<IndexShardFiles> serialize_index_shards(
    const std::vector<IndexSpecShard>& spec_shards,
    const std::vector<IndexPackageShard>& package_shards) {
  IndexShardFiles files;
  // Rendered on the pool; the first failure in shard order is the one reported.
  std::vector<Result<std::string>> rendered = shared_worker_pool().map(
      spec_shards.size(), [&](size_t i) { return render_index_spec_shard(spec_shards[i]); });
  files.by_spec.reserve(spec_shards.size());
  // Results are matched to shards by position, so the files keep the order of the shards whichever
  // thread finished first.
  for (size_t i = 0; i < spec_shards.size(); ++i) {
    if (!rendered[i]) return fail(std::move(rendered[i].error()));
    files.by_spec.push_back({spec_shards[i].mapping.spec_id + ".json", std::move(*rendered[i])});
  }
  // The stems are worked out from the whole package list in one call and matched back by index, so
  // this copy must keep the order of package_shards.
  std::vector<PackageRecord> packages;
  packages.reserve(package_shards.size());
  for (const IndexPackageShard& shard : package_shards) packages.push_back(shard.package);
  const std::vector<std::string> stems = package_shard_stems(packages);
  files.by_package.reserve(package_shards.size());
  for (size_t i = 0; i < package_shards.size(); ++i) {
    auto bytes = render_index_package_shard(package_shards[i]);
    if (!bytes) return fail(std::move(bytes.error()));
    files.by_package.push_back({stems[i] + ".json", std::move(*bytes)});
  }
  return files;
}

Result<DerivedFile> serialize_inputs_document(const IndexInputs& inputs) {
  auto bytes = render_index_inputs(inputs);
  if (!bytes) return fail(std::move(bytes.error()));
  return DerivedFile{std::string(kInputsFileName), std::move(*bytes)};
}

Result<DerivedTree> plan_index_tree(const Config& config, const fs::path& root,
                                    const IndexBuildOutput& build) {
  auto dir = codebase_index_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  auto shards = serialize_index_shards(build.spec_shards, build.package_shards);
  if (!shards) return fail(std::move(shards.error()));
  auto inputs = serialize_inputs_document(build.inputs);
  if (!inputs) return fail(std::move(inputs.error()));
  auto slices_path = slices_document_path(config, root);
  if (!slices_path) return fail(std::move(slices_path.error()));
  // A slices path without a parent part falls back to the root, so the calls below have a
  // directory to work in.
  const fs::path slices_dir = slices_path->has_parent_path() ? slices_path->parent_path() : root;

  // Each step takes the plan by move and hands it back, so its result must be assigned again; a
  // dropped result would lose all that was planned before.
  DerivedTree plan = new_derived_tree(root);
  plan = plan_shard_dir(std::move(plan), *dir / kSpecShardDir, std::move(shards->by_spec));
  plan = plan_shard_dir(std::move(plan), *dir / kPackageShardDir, std::move(shards->by_package));
  plan = plan_file_write(std::move(plan), *dir, inputs->name, std::move(inputs->bytes));
  const std::map<std::string, std::string>& slices = build.index.build.slice_hashes;
  // Without declared slices the file is removed, since one left from an earlier configuration
  // would still be read as current.
  if (slices.empty()) {
    plan = plan_file_removal(std::move(plan), slices_dir, kSlicesFileName);
  } else {
    auto text = render_pretty_json(Json(slices));
    if (!text) return fail(std::move(text.error()));
    plan = plan_file_write(std::move(plan), slices_dir, kSlicesFileName, std::move(*text));
  }
  // The removal of the legacy file is planned on every run, whatever the build holds.
  return plan_file_removal(std::move(plan), *dir, kLegacyIndexFileName);
}

}  // namespace brackwell
