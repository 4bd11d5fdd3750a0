#pragma once
// A validation, lint or coupling finding.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brackwell {

enum class Severity { Error, Warning, Info };

std::string_view severity_name(Severity severity);

struct Violation {
  std::string code;
  Severity severity = Severity::Error;
  std::string message;
  std::optional<std::string> path;
  std::vector<std::string> owners;

  bool operator==(const Violation&) const = default;
};

// The written form: `path` only when present, `owners` only when not empty.
nlohmann::json violation_to_json(const Violation& violation);

// "  CODE [PATH] MESSAGE", each text with its control characters escaped: how
// a text answer lists one finding.
std::string format_finding_line(std::string_view code, std::string_view path,
                                std::string_view message);

}  // namespace brackwell
