/*
 * Reads the chain of running spec ids from the environment and extends it by one id for the child
 * commands, or refuses when that id is already in the chain.
 */
#include "core/gates/verify_stack.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/support/text.h"

namespace brackwell {

std::vector<std::string> read_verify_stack() {
  const char* value = std::getenv(std::string(kVerifyStackVariable).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return {};
  return collect_split_entries(value, ',');
}

Result<std::string> enter_verify_stack(const std::vector<std::string>& stack,
                                       std::string_view spec_id, std::string_view specs_dir) {
  // Views into stack and spec_id, used for both the message and the result: with stack a,b the id
  // c yields "a,b,c", while a is refused as "a -> b -> a".
  std::vector<std::string_view> chain(stack.begin(), stack.end());
  chain.push_back(spec_id);
  if (std::find(stack.begin(), stack.end(), spec_id) != stack.end()) {
    Violation violation{
        "R-001",
        Severity::Error,
        fmt::format("verification re-entered itself: {}. A `## Verification` command that runs "
                    "`verify` on its own spec recurses without bound.",
                    fmt::join(chain, " -> ")),
        fmt::format("{}/{}/spec.md", specs_dir, spec_id),
        {}};
    return fail(CommandError::validation({std::move(violation)}));
  }
  return fmt::format("{}", fmt::join(chain, ","));
}

}  // namespace brackwell
