#include "cli/runners.h"

namespace brackwell {

RunResult run_delta_command(const std::filesystem::path& /*root*/, const std::string& /*base*/,
                            const std::string& /*head*/, bool /*json*/) {
  return fail(CommandError::internal("`delta` is not built yet"));
}

}  // namespace brackwell
