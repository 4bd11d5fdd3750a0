#include "cli/runners.h"

namespace brackwell {

RunResult run_context_packet(const std::filesystem::path& /*root*/,
                             const ContextVerb::Packet& /*packet*/) {
  return fail(CommandError::internal("`context packet` is not built yet"));
}

}  // namespace brackwell
