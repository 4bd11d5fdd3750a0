#include "core/records/continuation.h"

#include "core/support/base64url.h"
#include "core/support/hash.h"

namespace brackwell {
namespace {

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

ReadResult<ContinuationToken> read_continuation_token(std::string_view bytes) {
  return read_json_text<ContinuationToken>(bytes);
}

Result<std::string> checksum_continuation_payload(const ContinuationPayload& payload) {
  auto text = render_pretty_json(write_continuation_payload(payload));
  if (!text) return fail(text.error());
  return sha256_pin(sha256_hex(*text));
}

Result<std::string> encode_continuation_token(const ContinuationPayload& payload) {
  auto checksum = checksum_continuation_payload(payload);
  if (!checksum) return fail(checksum.error());
  Json token = Json::object();
  token["payload"] = write_continuation_payload(payload);
  token["checksum"] = std::move(*checksum);
  auto text = render_compact_json(token);
  if (!text) return fail(text.error());
  return base64url_encode(*text);
}

Result<ContinuationPayload> decode_continuation_token(std::string_view text) {
  auto bytes = base64url_decode(text);
  if (!bytes) return fail(malformed());
  auto token = read_continuation_token(*bytes);
  if (!token) return fail(malformed());
  auto expected = checksum_continuation_payload(token->payload);
  if (!expected || token->checksum != *expected) return fail(malformed());
  return std::move(token->payload);
}

}  // namespace brackwell
