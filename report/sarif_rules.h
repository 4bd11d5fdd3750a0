#pragma once
// What each finding code of brackwell means, in one line, for the rule
// list of a SARIF log.

#include <optional>
#include <string_view>

#include "core/support/violation.h"

namespace brackwell::report {

struct RuleDescription {
  std::string_view code;
  Severity severity;  // the severity its findings are raised with
  std::string_view text;
};

// Nothing for a code the system does not raise (a verdict may carry any text).
std::optional<RuleDescription> describe_rule(std::string_view code);

// The result a stale `compile --check` becomes; it has no finding code of its own.
inline constexpr std::string_view kStaleRegistryRule = "registry-stale";

}  // namespace brackwell::report
