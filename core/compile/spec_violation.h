#pragma once
// The error every rule on a single spec reports: on the spec's path, no owners.

#include <string>
#include <string_view>

#include "core/support/violation.h"

namespace brackwell {

inline Violation spec_error(std::string_view code, std::string message, std::string_view path) {
  return Violation{std::string(code), Severity::Error, std::move(message), std::string(path), {}};
}

}  // namespace brackwell
