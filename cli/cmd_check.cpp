#include "cli/runners.h"

namespace brackwell {

RunResult run_check_verb(const std::filesystem::path& /*root*/, bool /*fail_on_unresolved*/,
                         bool /*fail_on_warn*/, bool /*json*/) {
  return fail(CommandError::internal("`check` is not built yet"));
}

}  // namespace brackwell
