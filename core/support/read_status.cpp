/*
 * Builds the one-line error texts of the typed reader and carries them in a status whose error
 * pointer is null on success. The template functions fill in their words and go through
 * ReadStatus::fail, which leaves the error without a position. A caller that knows the line and
 * column adds them afterwards with place.
 */
#include "core/support/read_status.h"

#include <fmt/format.h>

namespace brackwell {

ReadStatus ReadStatus::fail(std::string message) {
  ReadStatus status;
  status.error_ = std::make_unique<Error>();
  status.error_->message = std::move(message);
  return status;
}

const std::string& ReadStatus::message() const {
  // The result is a reference, so a success needs a string that outlives the call; this one is
  // shared by every such status.
  static const std::string kNone;
  return error_ ? error_->message : kNone;
}

void ReadStatus::place(uint32_t line, uint32_t column) {
  if (!error_ || error_->positioned) return;
  error_->message += fmt::format(" at line {} column {}", line, column);
  error_->positioned = true;
}

// An empty list would come out as a bare "one of ", so unknown_field and unknown_variant deal with
// that case before calling.
std::string render_name_list(std::span<const std::string> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// Zero takes the plural, as in "0 elements in sequence".
std::string elements_in_sequence(size_t count) {
  return count == 1 ? std::string("1 element in sequence")
                    : fmt::format("{} elements in sequence", count);
}

std::string with_elements(std::string_view expecting, size_t count) {
  return count == 1 ? fmt::format("{} with 1 element", expecting)
                    : fmt::format("{} with {} elements", expecting, count);
}

ReadStatus invalid_type(std::string_view found, std::string_view expected) {
  return ReadStatus::fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

ReadStatus invalid_value(std::string_view found, std::string_view expected) {
  return ReadStatus::fail(fmt::format("invalid value: {}, expected {}", found, expected));
}

// The count is what the input held, and the expected text states the full size: "invalid length 1,
// expected struct Violation with 5 elements".
ReadStatus invalid_length(size_t count, std::string_view expected) {
  return ReadStatus::fail(fmt::format("invalid length {}, expected {}", count, expected));
}

ReadStatus missing_field(std::string_view key) {
  return ReadStatus::fail(fmt::format("missing field `{}`", key));
}

ReadStatus duplicate_field(std::string_view key) {
  return ReadStatus::fail(fmt::format("duplicate field `{}`", key));
}

ReadStatus unknown_field(std::string_view key, std::span<const std::string> expected) {
  if (expected.empty())
    return ReadStatus::fail(fmt::format("unknown field `{}`, there are no fields", key));
  return ReadStatus::fail(
      fmt::format("unknown field `{}`, expected {}", key, render_name_list(expected)));
}

ReadStatus unknown_variant(std::string_view word, std::span<const std::string> expected) {
  if (expected.empty())
    return ReadStatus::fail(fmt::format("unknown variant `{}`, there are no variants", word));
  return ReadStatus::fail(
      fmt::format("unknown variant `{}`, expected {}", word, render_name_list(expected)));
}

// Only the type is named, because Untagged drops the error of each form it tries.
ReadStatus no_variant_matched(std::string_view type_name) {
  return ReadStatus::fail(
      fmt::format("data did not match any variant of untagged enum {}", type_name));
}

ReadStatus tagged_input_refused() {
  return ReadStatus::fail("untagged and internally tagged enums do not support enum input");
}

}  // namespace brackwell
