#include "cli/runners.h"

namespace brackwell {

RunResult run_registry(const std::filesystem::path& /*root*/, const RegistryVerb& /*verb*/) {
  return fail(CommandError::internal("`registry` is not built yet"));
}

}  // namespace brackwell
