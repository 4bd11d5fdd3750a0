#include "core/compile/registry_paths.h"

#include "core/derived/derived_dir.h"

namespace brackwell {

Result<std::filesystem::path> registry_dir_path(const Config& config,
                                                const std::filesystem::path& root) {
  auto derived = derived_dir_path(root, config.layout.derived_dir);
  if (!derived) return fail(std::move(derived.error()));
  return *derived / "spec-registry";
}

Result<std::filesystem::path> registry_shard_dir_path(const Config& config,
                                                      const std::filesystem::path& root) {
  auto dir = registry_dir_path(config, root);
  if (!dir) return fail(std::move(dir.error()));
  return *dir / "by-spec";
}

}  // namespace brackwell
