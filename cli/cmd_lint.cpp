#include "cli/runners.h"

namespace brackwell {

RunResult run_lint(const std::filesystem::path& /*root*/, bool /*fail_on_warn*/,
                   bool /*fail_on_info*/, bool /*json*/) {
  return fail(CommandError::internal("`lint` is not built yet"));
}

}  // namespace brackwell
