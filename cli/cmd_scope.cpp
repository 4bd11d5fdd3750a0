#include "cli/runners.h"

namespace brackwell {

RunResult run_scope_command(const std::filesystem::path& /*root*/, const ScopeVerb& verb) {
  if (const auto* compare = std::get_if<ScopeVerb::Compare>(&verb.value)) {
    if (compare->a == "-" && compare->b == "-") {
      return fail(CommandError::usage("only one of the two scope arguments may read stdin ('-')"));
    }
  }
  return fail(CommandError::internal("`scope` is not built yet"));
}

}  // namespace brackwell
