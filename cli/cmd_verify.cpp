#include "cli/runners.h"

namespace brackwell {

RunResult run_verify_command(const std::filesystem::path& /*root*/,
                             const std::optional<std::string>& id, bool plan,
                             const std::optional<std::string>& affected_by,
                             const std::optional<std::string>& head, bool /*json*/) {
  if (id && affected_by) {
    return fail(
        CommandError::usage("`verify <id>` and `--affected-by` are two questions; name one"));
  }
  if (id && head) return fail(CommandError::usage("`--head` belongs to `--affected-by`"));
  if (!id && !affected_by) {
    return fail(CommandError::usage("`verify` needs a spec id, or `--affected-by <base> --plan`"));
  }
  if (affected_by && !plan) {
    return fail(
        CommandError::usage("`--affected-by` selects and plans, and runs nothing: add `--plan`"));
  }
  return fail(CommandError::internal("`verify` is not built yet"));
}

}  // namespace brackwell
