#include "core/compile/registry_paths.h"

#include "core/derived/derived_dir.h"
#include "core/workspace/link_guard.h"

namespace brackwell {

namespace {

constexpr std::string_view kRegistryDirName = "spec-registry";
constexpr std::string_view kRegistryShardDirName = "spec-registry/by-spec";

}  // namespace

Result<std::filesystem::path> registry_dir_path(const Config& config,
                                                const std::filesystem::path& root) {
  auto derived = derived_dir_path(root, config.layout.derived_dir);
  if (!derived) return fail(std::move(derived.error()));
  return *derived / kRegistryDirName;
}

Result<std::filesystem::path> registry_shard_dir_path(const Config& config,
                                                      const std::filesystem::path& root) {
  auto dir = registry_dir_path(config, root);
  if (!dir) return fail(std::move(dir.error()));
  return *dir / "by-spec";
}

Result<std::filesystem::path> committed_registry_dir(const Config& config,
                                                     const std::filesystem::path& root) {
  return committed_derived_path(config, root, kRegistryDirName);
}

Result<std::filesystem::path> committed_shard_dir(const Config& config,
                                                  const std::filesystem::path& root) {
  return committed_derived_path(config, root, kRegistryShardDirName);
}

}  // namespace brackwell
