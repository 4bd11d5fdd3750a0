#include "cli/runners.h"

namespace brackwell {

RunResult run_index_verb(const std::filesystem::path& /*root*/,
                         const std::optional<IndexVerb>& /*verb*/) {
  return fail(CommandError::internal("`index` is not built yet"));
}

}  // namespace brackwell
