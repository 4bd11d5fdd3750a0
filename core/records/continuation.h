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

// The context-packet schema this build serves; its major goes into every payload.
inline constexpr std::string_view kContextPacketSchemaVersion = "1.0.0";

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

// The served schema's major, the five bindings given, and no resume point
// yet (an empty identity, the full projection).
ContinuationPayload new_continuation_payload(std::string snapshot_digest,
                                             std::string request_digest, std::string closure_digest,
                                             uint64_t max_bytes, uint64_t max_items);

// All eight members.
Json write_continuation_payload(const ContinuationPayload& payload);
// {payload, checksum}.
Json write_continuation_token(const ContinuationToken& token);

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

// Where the next page resumes: after this member.
struct ContinuationResume {
  std::string last_identity;
  Projection last_projection = Projection::Full;
  bool operator==(const ContinuationResume&) const = default;
};

// The payload's resume point when it is bound to exactly these digests,
// budget and the served schema major; otherwise the refusal
// "stale-continuation: the continuation is bound to another request,
// snapshot, closure, schema major or budget".
Result<ContinuationResume> check_continuation_binding(const ContinuationPayload& decoded,
                                                      std::string_view snapshot_digest,
                                                      std::string_view request_digest,
                                                      std::string_view closure_digest,
                                                      uint64_t max_bytes, uint64_t max_items);

}  // namespace brackwell
