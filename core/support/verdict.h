#pragma once
// The JSON verdict of a gate or write verb run with --json.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"
#include "core/support/json_write.h"

namespace brackwell {

struct VerdictError {
  std::string kind;
  std::string message;
  std::vector<Violation> violations;
};

struct VerdictEnvelope {
  std::string schema_version = "1.1.0";
  std::string tool = "brackwell";
  std::string verb;
  std::string outcome;
  uint8_t exit_code = 0;
  std::string summary;
  std::optional<Json> report;
  std::optional<VerdictError> error;
};

std::string_view outcome_for_exit_code(uint8_t code);
std::string_view json_kind_name(ErrorKind kind);

VerdictEnvelope make_verdict(std::string_view operation, uint8_t exit_code, Json report);
VerdictEnvelope make_error_verdict(std::string_view operation, const CommandError& error);
VerdictEnvelope with_text_field(VerdictEnvelope envelope, std::string_view summary);

Json verdict_to_json(const VerdictEnvelope& envelope);
Result<std::string> render_verdict_json(const VerdictEnvelope& envelope);
// Prints the rendered verdict through print_flush, its exit code settled
// first; a render failure is returned.
Result<void> print_verdict(const VerdictEnvelope& envelope);
// The frame's report of a failed run under an operation name.
void write_failure_verdict(std::string_view operation, const CommandError& error);

}  // namespace brackwell
