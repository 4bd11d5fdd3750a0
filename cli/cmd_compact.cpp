#include "cli/runners.h"

namespace brackwell {

RunResult run_compact(const std::filesystem::path& /*root*/,
                      const std::filesystem::path& /*plan_file*/, bool /*plan*/, bool /*force*/,
                      const std::filesystem::path& /*map_out*/) {
  return fail(CommandError::internal("`compact` is not built yet"));
}

}  // namespace brackwell
