#include "cli/runners.h"

namespace brackwell {

RunResult run_capabilities_command(const Command& /*tree*/, bool /*json*/,
                                   const std::optional<std::string>& operation,
                                   const std::optional<CapabilitiesVerb::Verify>& verify) {
  if (operation && verify) {
    return fail(CommandError::usage(
        "`--operation` shows one record and `verify` checks pins; give one, not both"));
  }
  return fail(CommandError::internal("`capabilities` is not built yet"));
}

}  // namespace brackwell
