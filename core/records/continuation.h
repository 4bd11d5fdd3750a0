#pragma once
// The continuation of a paged context packet: the payload that binds a page
// cut to the request, snapshot, closure, schema major and budget that made
// it, and the token around it (the payload with its checksum), carried as
// base64url text. Both records refuse keys they do not know.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/refs/content_selector.h"
#include "core/support/command_error.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct ContinuationPayload {
  uint64_t schema_major = 0;
  std::string snapshot_digest;
  std::string request_digest;
  std::string closure_digest;
  uint64_t max_bytes = 0;
  uint64_t max_items = 0;
  std::string last_identity;                      // the resume point: the last member placed ...
  Projection last_projection = Projection::Full;  // ... and its projection
  bool operator==(const ContinuationPayload&) const = default;
};

struct ContinuationToken {
  ContinuationPayload payload;
  std::string checksum;  // kept as read; the decoder compares it
};

ReadStatus read_value(ValueReader& r, ContinuationPayload& out);
ReadStatus read_value(ValueReader& r, ContinuationToken& out);

// All eight members.
Json write_continuation_payload(const ContinuationPayload& payload);

// One whole decoded token.
ReadResult<ContinuationToken> read_continuation_token(std::string_view bytes);

// "sha256:" and the hex SHA-256 of the payload's canonical pretty text; an
// internal error when a text is not UTF-8.
Result<std::string> checksum_continuation_payload(const ContinuationPayload& payload);

// The token as compact JSON (`checksum` before `payload`), base64url.
Result<std::string> encode_continuation_token(const ContinuationPayload& payload);

// Every failure (the text, the token's form, the checksum) is the usage
// error "malformed continuation".
Result<ContinuationPayload> decode_continuation_token(std::string_view text);

}  // namespace brackwell
