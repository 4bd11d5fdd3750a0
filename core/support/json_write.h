#pragma once
// Canonical JSON text: members bytewise by key (nlohmann's default object),
// two-space indent, one trailing line feed; the compact form for identities.

#include <string>

#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

// Pretty canonical text with one trailing "\n"; invalid UTF-8 is an internal error.
Result<std::string> render_pretty_json(const Json& value);
// No whitespace, members bytewise.
Result<std::string> render_compact_json(const Json& value);

}  // namespace brackwell
