#include "cli/runners.h"

namespace brackwell {

RunResult run_config_show(const std::filesystem::path& /*root*/, bool /*json*/) {
  return fail(CommandError::internal("`config show` is not built yet"));
}

}  // namespace brackwell
