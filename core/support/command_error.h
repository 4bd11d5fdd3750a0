#pragma once
// Result: a value or the one error value (error_value.h), and what runners return.

#include <expected>

#include "core/support/error_value.h"

namespace brackwell {

template <class T>
using Result = std::expected<T, CommandError>;

// What a verb runner returns: an exit code or a failure.
using RunResult = Result<uint8_t>;

inline std::unexpected<CommandError> fail(CommandError error) {
  return std::unexpected<CommandError>(std::move(error));
}

}  // namespace brackwell
