#include "cli/runners.h"
#include "core/config/config.h"

namespace brackwell {

RunResult run_couple_command(const std::filesystem::path& root, const std::string& /*base*/,
                             const std::string& /*head*/,
                             const std::optional<std::filesystem::path>& /*pr_body*/,
                             const std::optional<std::filesystem::path>& paths_from,
                             bool include_uncommitted,
                             const std::optional<std::string>& /*waiver_as_of*/,
                             const std::vector<std::string>& /*waiver_uses*/, bool /*json*/) {
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  if (paths_from && include_uncommitted) {
    return fail(CommandError::usage(
        "--include-uncommitted unions the working tree into a git diff, and --paths-from "
        "replaces that diff with a path list; pass one or the other"));
  }
  return fail(CommandError::internal("`couple` is not built yet"));
}

}  // namespace brackwell
