#pragma once
// The read-document envelope: a read verb's answer as one stamped JSON object.

#include <functional>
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

// The stamped document of an array answer whose items are made and rendered
// one at a time: the bytes of read_document_envelope on the whole array,
// without a tree the size of the answer.
Result<std::string> read_document_of_items(size_t count, const std::function<Json(size_t)>& item);

}  // namespace brackwell
