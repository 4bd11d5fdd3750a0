#pragma once
// Canonical JSON text: members bytewise by key (nlohmann's default object),
// two-space indent, one trailing line feed; the compact form for identities.

#include <string>
#include <string_view>

#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

// Pretty canonical text with one trailing "\n"; invalid UTF-8 is an internal error.
Result<std::string> render_pretty_json(const Json& value);
// Appends pretty text as if it stood `indent` deep in a larger document:
// its final line break dropped, every other one followed by the indent.
// Pretty text breaks lines only between tokens (strings escape theirs), so
// a document put together this way has the bytes of rendering it whole.
void append_indented(std::string& out, std::string_view pretty_text, std::string_view indent);
// No whitespace, members bytewise.
Result<std::string> render_compact_json(const Json& value);

}  // namespace brackwell
