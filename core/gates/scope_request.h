#pragma once
// The scope document: the paths one piece of work under one spec changes
// alone, changes together with named other specs, and only reads. Read
// strictly: an unknown or repeated member is refused, lists must be arrays
// of strings, and the array forms of the document and of a shared item are
// accepted. Paths and references are kept exactly as written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"
#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

// A scope names the paths of one piece of work: thousands are already far
// more than a person declares, and the bounds keep `scope compare`, whose
// answer grows with the product of two documents' nested paths, within a
// few hundred megabytes.
inline constexpr std::string_view kScopeDocument = "a scope document";
inline constexpr uint64_t kMaxScopeDocumentBytes = 262144;
inline constexpr size_t kMaxScopePaths = 4096;  // mutable, shared and readOnly together

// In this order: the order of a scope's candidate paths.
enum class ScopeRole : uint8_t { Mutable, Shared, ReadOnly };

// "mutable", "shared", "readOnly".
std::string_view scope_role_name(ScopeRole role);

struct SharedPath {
  std::string path;
  std::vector<std::string> with;  // spec references
  bool operator==(const SharedPath&) const = default;
};

struct ScopeRequest {
  std::optional<std::string> id;  // null is absent
  std::string own_spec;           // a spec reference
  std::vector<std::string> mutable_paths;
  std::vector<SharedPath> shared;
  std::vector<std::string> read_only;
  bool operator==(const ScopeRequest&) const = default;
};

ReadStatus read_value(ValueReader& r, SharedPath& out);
ReadStatus read_value(ValueReader& r, ScopeRequest& out);

// Exactly one JSON document; the reader's message names the fault's line and
// column.
ReadResult<ScopeRequest> read_scope_request_text(std::string_view text);

// The usage error "invalid scope request: {}" when the text is not one, and
// the refusal of one declaring more than kMaxScopePaths paths.
Result<ScopeRequest> parse_scope_request(std::string_view text);

}  // namespace brackwell
