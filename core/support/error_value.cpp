/*
 * Builds the errors whose payload is more than a message, and maps an error to its display text,
 * its printed line and its exit code. The kind set at construction drives each mapping and decides
 * which payload fields carry meaning.
 */
#include "core/support/error_value.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {

CommandError CommandError::validation(std::vector<Violation> violations) {
  CommandError error(ErrorKind::Validation, {});
  error.violations_ = std::move(violations);
  return error;
}

// The expected hash is stored as the message, which is where format_command_error finds it.
CommandError CommandError::stale(std::string expected, std::string actual) {
  CommandError error(ErrorKind::Stale, std::move(expected));
  error.actual_ = std::move(actual);
  return error;
}

CommandError CommandError::reworded(std::string message) const {
  // For a stale error the new words would overwrite the expected hash, and for a validation error
  // the display text would not show them.
  if (kind_ == ErrorKind::Validation || kind_ == ErrorKind::Stale) return *this;
  return {kind_, std::move(message)};
}

std::string format_command_error(const CommandError& error) {
  const std::string& m = error.message();
  switch (error.kind()) {
    case ErrorKind::Config: return "config error: " + m;
    case ErrorKind::Refused: return "refused: " + m;
    case ErrorKind::Validation:
      // Only the count appears, as in "validation failed: 2 violation(s)"; a caller that wants the
      // details reads violations().
      return fmt::format("validation failed: {} violation(s)", error.violations().size());
    case ErrorKind::NotFound: return "not found: " + m;
    case ErrorKind::Stale:
      return fmt::format("index is stale: expected content-hash {}, got {}", m, error.actual_hash());
    case ErrorKind::Io: return "io error: " + m;
    case ErrorKind::Parse: return "parse error: " + m;
    case ErrorKind::Schema: return "schema error: " + m;
    case ErrorKind::Usage: return "usage error: " + m;
    case ErrorKind::Internal: return "internal error: " + m;
  }
  return m;
}

std::string render_error_line(const CommandError& error) {
  // Escaping runs on the finished text, so a stale error's two hashes are covered as well as a
  // message.
  return "brackwell: " + escape_control_characters_by_line(format_command_error(error));
}

uint8_t exit_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Config:
    case ErrorKind::Refused: return 2;
    case ErrorKind::Validation:
    case ErrorKind::NotFound:
    case ErrorKind::Stale:
    case ErrorKind::Parse: return 1;
    case ErrorKind::Usage: return 3;
    case ErrorKind::Io:
    case ErrorKind::Schema:
    case ErrorKind::Internal: return 4;
  }
  // A value outside the enum gets the same code as an internal error.
  return 4;
}

uint8_t exit_code(const CommandError& error) { return exit_code(error.kind()); }

}  // namespace brackwell
