#include "cli/runners.h"

namespace brackwell {

RunResult run_interface_verify(const std::filesystem::path& /*root*/,
                               const InterfaceVerb::Verify& /*verify*/) {
  return fail(CommandError::internal("`interface verify` is not built yet"));
}

}  // namespace brackwell
