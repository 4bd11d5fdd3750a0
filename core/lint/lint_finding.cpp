/*
 * Builds findings and turns a list of them into a pass or fail verdict and printable text. The
 * verdict and the tally count through the same helper, so they agree for the same list.
 */
#include "core/lint/lint_finding.h"

#include <algorithm>

#include <fmt/format.h>

namespace brackwell {

// The message and path are taken by value and moved into the finding, so a caller's temporary is
// not copied. A finding that belongs to no file passes an empty path, which is printed as "-".
Violation make_lint_finding(std::string_view code, Severity severity, std::string message,
                            std::optional<std::string> path) {
  Violation finding;
  finding.code = code;
  finding.severity = severity;
  finding.message = std::move(message);
  finding.path = std::move(path);
  return finding;
}

Violation make_lint_warning(std::string_view code, std::string message,
                            std::optional<std::string> path) {
  return make_lint_finding(code, Severity::Warning, std::move(message), std::move(path));
}

size_t count_findings_by_severity(const std::vector<Violation>& findings, Severity severity) {
  return static_cast<size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [&](const Violation& v) { return v.severity == severity; }));
}

// The two flags work independently: a list with two warnings and no errors passes under
// fail_on_info alone and fails once fail_on_warn is set. An empty list passes whatever the flags.
bool lint_failed(const std::vector<Violation>& findings, bool fail_on_warn, bool fail_on_info) {
  return count_findings_by_severity(findings, Severity::Error) != 0 ||
         (fail_on_warn && count_findings_by_severity(findings, Severity::Warning) != 0) ||
         (fail_on_info && count_findings_by_severity(findings, Severity::Info) != 0);
}

std::string format_lint_line(const Violation& finding) {
  // Both outcomes of the path choice are made views, which gives them a common type and avoids
  // copying the path.
  return fmt::format("  {} [{}] [{}] {}", finding.code, severity_name(finding.severity),
                     finding.path ? std::string_view(*finding.path) : std::string_view("-"),
                     finding.message);
}

std::string format_lint_tally(const std::vector<Violation>& findings) {
  return fmt::format("lint: {} error(s), {} warning(s), {} info",
                     count_findings_by_severity(findings, Severity::Error),
                     count_findings_by_severity(findings, Severity::Warning),
                     count_findings_by_severity(findings, Severity::Info));
}

}  // namespace brackwell
