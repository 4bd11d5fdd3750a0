/*
 * Turns the resume point of a paged packet into opaque text and back, and checks that it still
 * fits the request that presents it. Encoding computes a checksum over the payload, wraps both in
 * a token and writes that as base64url; decoding undoes the steps in reverse and recomputes the
 * checksum. A decoded payload is intact but not yet known to match the current request, so
 * `check_continuation_binding` has to run on it before its resume point is used.
 */
#include "core/records/continuation.h"

#include "core/support/base64url.h"
#include "core/support/hash.h"
#include "core/support/release_version.h"

namespace brackwell {
namespace {

// The member names here and in `write_continuation_payload` must stay the same: every member is
// required, so a name changed on one side makes each newly encoded token fail to decode.
const Record<ContinuationPayload>& continuation_payload_record() {
  static const Record<ContinuationPayload> record =
      Record<ContinuationPayload>("ContinuationPayload")
          .required("schemaMajor", &ContinuationPayload::schema_major)
          .required("snapshotDigest", &ContinuationPayload::snapshot_digest)
          .required("requestDigest", &ContinuationPayload::request_digest)
          .required("closureDigest", &ContinuationPayload::closure_digest)
          .required("maxBytes", &ContinuationPayload::max_bytes)
          .required("maxItems", &ContinuationPayload::max_items)
          .required("lastIdentity", &ContinuationPayload::last_identity)
          .required("lastProjection", &ContinuationPayload::last_projection);
  return record;
}

const Record<ContinuationToken>& continuation_token_record() {
  static const Record<ContinuationToken> record =
      Record<ContinuationToken>("ContinuationToken")
          .required("payload", &ContinuationToken::payload)
          .required("checksum", &ContinuationToken::checksum);
  return record;
}

// One error for every decoding failure, so a caller can't tell bad base64url from a bad checksum.
CommandError malformed() {
  return CommandError::usage("malformed continuation");
}

}  // namespace

ReadStatus read_value(ValueReader& r, ContinuationPayload& out) {
  return continuation_payload_record()(r, out);
}
ReadStatus read_value(ValueReader& r, ContinuationToken& out) {
  return continuation_token_record()(r, out);
}

// Used for a fresh payload and also by `check_continuation_binding` to build the expected one, so
// both take the schema major from the same constant: "1.0.0" gives 1.
ContinuationPayload new_continuation_payload(std::string snapshot_digest,
                                             std::string request_digest, std::string closure_digest,
                                             uint64_t max_bytes, uint64_t max_items) {
  // A constant of this build: it always parses.
  const uint64_t major = parse_release_version(kContextPacketSchemaVersion).value().major;
  return {major,
          std::move(snapshot_digest),
          std::move(request_digest),
          std::move(closure_digest),
          max_bytes,
          max_items,
          std::string(),
          Projection::Full};
}

Json write_continuation_payload(const ContinuationPayload& payload) {
  Json out = Json::object();
  out["schemaMajor"] = payload.schema_major;
  out["snapshotDigest"] = payload.snapshot_digest;
  out["requestDigest"] = payload.request_digest;
  out["closureDigest"] = payload.closure_digest;
  out["maxBytes"] = payload.max_bytes;
  out["maxItems"] = payload.max_items;
  out["lastIdentity"] = payload.last_identity;
  out["lastProjection"] = write_projection(payload.last_projection);
  return out;
}

Json write_continuation_token(const ContinuationToken& token) {
  Json out = Json::object();
  out["payload"] = write_continuation_payload(token.payload);
  out["checksum"] = token.checksum;
  return out;
}

ReadResult<ContinuationToken> read_continuation_token(std::string_view bytes) {
  return read_json_text<ContinuationToken>(bytes);
}

// Hashes the payload rendered anew from its fields, not the bytes of a received token. Encoder and
// decoder therefore agree whatever the token's own layout, but a change to the pretty rendering or
// to a member's written form makes tokens already handed out malformed.
Result<std::string> checksum_continuation_payload(const ContinuationPayload& payload) {
  auto text = render_pretty_json(write_continuation_payload(payload));
  if (!text) return fail(text.error());
  return sha256_pin(sha256_hex(*text));
}

// The checksum comes first because the token embeds it; it covers the payload alone, never itself.
Result<std::string> encode_continuation_token(const ContinuationPayload& payload) {
  auto checksum = checksum_continuation_payload(payload);
  if (!checksum) return fail(checksum.error());
  auto text = render_compact_json(write_continuation_token({payload, std::move(*checksum)}));
  if (!text) return fail(text.error());
  return base64url_encode(*text);
}

Result<ContinuationPayload> decode_continuation_token(std::string_view text) {
  auto bytes = base64url_decode(text);
  if (!bytes) return fail(malformed());
  auto token = read_continuation_token(*bytes);
  if (!token) return fail(malformed());
  // The payload has to be parsed before its checksum can be recomputed. A payload that can't be
  // rendered counts as malformed too, so the rendering error is not passed on.
  auto expected = checksum_continuation_payload(token->payload);
  if (!expected || token->checksum != *expected) return fail(malformed());
  return std::move(token->payload);
}

// Rebuilds the payload this request would produce and compares it whole with the decoded one. A
// token made with `max_items` 50 and presented with 20 is refused, even if its digests all match.
Result<ContinuationResume> check_continuation_binding(const ContinuationPayload& decoded,
                                                      std::string_view snapshot_digest,
                                                      std::string_view request_digest,
                                                      std::string_view closure_digest,
                                                      uint64_t max_bytes, uint64_t max_items) {
  ContinuationPayload expected =
      new_continuation_payload(std::string(snapshot_digest), std::string(request_digest),
                               std::string(closure_digest), max_bytes, max_items);
  // The resume point is what the token is there to tell, so it is copied over and can't cause a
  // mismatch; the comparison then rests on the schema major, the three digests and the two
  // budgets.
  expected.last_identity = decoded.last_identity;
  expected.last_projection = decoded.last_projection;
  if (expected != decoded) {
    return fail(CommandError::refused(
        "stale-continuation: the continuation is bound to another request, snapshot, closure, "
        "schema major or budget"));
  }
  return ContinuationResume{decoded.last_identity, decoded.last_projection};
}

}  // namespace brackwell
