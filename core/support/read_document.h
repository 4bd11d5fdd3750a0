#pragma once
// The read-document envelope: a read verb's answer as one stamped JSON object.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/command_error.h"
#include "core/support/json_write.h"

namespace brackwell {

inline constexpr std::string_view kReadSchemaVersion = "0.11.0";

// Wraps an array as `items` and stamps `schemaVersion`, or, with an exempt
// member, insists that the document carries that member itself.
Result<Json> stamp_read_document(Json answer, std::optional<std::string_view> exempt_member = {});
// stamp_read_document followed by the canonical rendering.
Result<std::string> read_document_envelope(Json answer,
                                           std::optional<std::string_view> exempt_member = {});

}  // namespace brackwell
