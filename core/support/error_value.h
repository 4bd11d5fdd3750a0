#pragma once
// The one error value every fallible operation returns, and its exit codes.
// Free of std::expected (see command_error.h for Result), so that code the
// fuzz build compiles with clang can raise and format errors too.

#include <cstdint>
#include <string>
#include <vector>

#include "core/support/violation.h"

namespace brackwell {

// The order is fixed: it is the row of every per-kind table.
enum class ErrorKind : uint8_t {
  Config,
  Refused,
  Validation,
  NotFound,
  Stale,
  Io,
  Parse,
  Schema,
  Usage,
  Internal,
};

class CommandError {
 public:
  static CommandError config(std::string message) {
    return {ErrorKind::Config, std::move(message)};
  }
  static CommandError refused(std::string message) {
    return {ErrorKind::Refused, std::move(message)};
  }
  static CommandError validation(std::vector<Violation> violations);
  static CommandError not_found(std::string message) {
    return {ErrorKind::NotFound, std::move(message)};
  }
  static CommandError stale(std::string expected, std::string actual);
  static CommandError io(std::string message) { return {ErrorKind::Io, std::move(message)}; }
  static CommandError parse(std::string message) { return {ErrorKind::Parse, std::move(message)}; }
  static CommandError schema(std::string message) {
    return {ErrorKind::Schema, std::move(message)};
  }
  static CommandError usage(std::string message) { return {ErrorKind::Usage, std::move(message)}; }
  static CommandError internal(std::string message) {
    return {ErrorKind::Internal, std::move(message)};
  }

  // The same error told in other words; a validation or stale error, whose
  // payload is not a message, is returned as it is.
  CommandError reworded(std::string message) const;

  ErrorKind kind() const { return kind_; }
  // The raiser's message: empty for validation; the expected hash for stale.
  const std::string& message() const { return message_; }
  const std::string& actual_hash() const { return actual_; }
  const std::vector<Violation>& violations() const { return violations_; }

 private:
  CommandError(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind_;
  std::string message_;
  std::string actual_;
  std::vector<Violation> violations_;
};

// The display text: the kind's prefix around the payload.
std::string format_command_error(const CommandError& error);
// What a failure prints in text mode: "brackwell: " and the display text,
// its control characters escaped line by line, since a message may quote an
// id or a path read from a tree or a stored record.
std::string render_error_line(const CommandError& error);
uint8_t exit_code(const CommandError& error);
uint8_t exit_code(ErrorKind kind);

}  // namespace brackwell
