#pragma once
// Lint findings: how a rule makes one, and how the verb counts and prints them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/violation.h"

namespace brackwell {

Violation make_lint_finding(std::string_view code, Severity severity, std::string message,
                            std::optional<std::string> path);
Violation make_lint_warning(std::string_view code, std::string message,
                            std::optional<std::string> path);

size_t count_findings_by_severity(const std::vector<Violation>& findings, Severity severity);

// Errors always fail; warnings and info only when asked to.
bool lint_failed(const std::vector<Violation>& findings, bool fail_on_warn, bool fail_on_info);

// "  {code} [{severity}] [{path or -}] {message}"
std::string format_lint_line(const Violation& finding);
// "lint: {} error(s), {} warning(s), {} info"
std::string format_lint_tally(const std::vector<Violation>& findings);

}  // namespace brackwell
