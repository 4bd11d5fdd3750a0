/*
 * Gives a finding its two written forms: a JSON object, and an indented text line whose parts are
 * escaped so that a control character in a path or message cannot break the listing.
 */
#include "core/support/violation.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "info";
  }
  // Reached when the value is none of the enumerators, as after a cast; it then reads as an error.
  return "error";
}

nlohmann::json violation_to_json(const Violation& violation) {
  nlohmann::json out = nlohmann::json::object();
  out["code"] = violation.code;
  out["severity"] = severity_name(violation.severity);
  out["message"] = violation.message;
  if (violation.path) out["path"] = *violation.path;
  if (!violation.owners.empty()) out["owners"] = violation.owners;
  return out;
}

std::string format_finding_line(std::string_view code, std::string_view path,
                                std::string_view message) {
  return fmt::format("  {} [{}] {}", escape_control_characters(code),
                     escape_control_characters(path), escape_control_characters(message));
}

}  // namespace brackwell
