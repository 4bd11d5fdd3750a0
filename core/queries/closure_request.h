#pragma once
// The closure request document: the specs, sections and obligations a piece
// of work depends on, and a free-text rationale. Read strictly: an unknown
// or repeated member is refused, and the array forms of the request and of a
// section reference are accepted. References are kept exactly as written.
//
// Free of std::expected, like the reading layer, so the fuzz build can read
// requests (closure.h gives the Result form).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/read_status.h"
#include "core/support/value_reader.h"

namespace brackwell {

struct SectionRef {
  std::string spec;  // a spec reference: full id or bare ordinal
  std::string anchor;
  bool operator==(const SectionRef&) const = default;
};

struct ClosureRequest {
  std::vector<std::string> specs;
  std::vector<SectionRef> sections;
  std::vector<std::string> obligations;  // qualified "<spec>#<obligation>"
  std::optional<std::string> rationale;  // null is absent; never checked
  bool operator==(const ClosureRequest&) const = default;
};

ReadStatus read_value(ValueReader& r, SectionRef& out);
ReadStatus read_value(ValueReader& r, ClosureRequest& out);

// Exactly one JSON document; the reader's message names the fault's line and
// column.
ReadResult<ClosureRequest> read_closure_request_text(std::string_view text);

}  // namespace brackwell
