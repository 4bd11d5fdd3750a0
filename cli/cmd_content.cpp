#include "cli/runners.h"

namespace brackwell {

RunResult run_content_select(const std::filesystem::path& /*root*/,
                             const ContentVerb::Select& /*select*/) {
  return fail(CommandError::internal("`content select` is not built yet"));
}

}  // namespace brackwell
