// The continuation of a paged context packet: the payload record, the token
// around it and the base64url text that carries the token.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/records/continuation.h"
#include "core/support/base64url.h"

namespace brackwell {
namespace {

// Holds the same values as kSampleObject, so text from one can be compared with structs from the
// other. A value changed here must change there too.
ContinuationPayload sample() {
  return {1, "sha256:snap", "sha256:req", "sha256:clo", 4096, 10, "spec:001-a", Projection::Body};
}

// Members stand in declaration order, not the bytewise order the writer produces. The text is 188
// characters long and has no spaces; the error columns asserted below are counted from it.
const char* const kSampleObject =
    R"({"schemaMajor":1,"snapshotDigest":"sha256:snap","requestDigest":"sha256:req",)"
    R"("closureDigest":"sha256:clo","maxBytes":4096,"maxItems":10,"lastIdentity":"spec:001-a",)"
    R"("lastProjection":"body"})";

// Compares the whole text, so key order, two-space indent and the final newline are all fixed.
// Reading that text back must then give an equal struct, which shows that key order does not
// matter to the reader.
TEST(ContinuationPayload, WrittenInBytewiseOrderAndReadBackEqual) {
  std::string text = render_pretty_json(write_continuation_payload(sample())).value();
  EXPECT_EQ(text,
            "{\n  \"closureDigest\": \"sha256:clo\",\n  \"lastIdentity\": \"spec:001-a\",\n"
            "  \"lastProjection\": \"body\",\n  \"maxBytes\": 4096,\n  \"maxItems\": 10,\n"
            "  \"requestDigest\": \"sha256:req\",\n  \"schemaMajor\": 1,\n"
            "  \"snapshotDigest\": \"sha256:snap\"\n}\n");
  auto read = read_json_text<ContinuationPayload>(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, sample());
}

// Each refusal is matched on its full message and column. For a bad value the column is that of
// its last character: maxBytes starts at column 118, so `-1` is reported at 119 and `1.5` at 120.
TEST(ContinuationPayload, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  const std::string base = kSampleObject;
  // Returns a copy of the sample with one member's value replaced. The member must exist in the
  // sample, because the result of find is used unchecked.
  auto with = [&](std::string_view member, std::string_view value) {
    std::string text = base;
    size_t at = text.find(std::string("\"") + std::string(member) + "\":");
    // The 3 skips the two quotes and the colon around the member name. The value then runs to the
    // next comma or closing brace, which works because no sample value contains either.
    size_t from = at + member.size() + 3;
    size_t to = text.find_first_of(",}", from);
    return text.replace(from, to - from, value);
  };
  // Besides the plain object, the reader takes the largest u64, a projection written as a one-key
  // object with null, and a positional array in declaration order. Variant names are
  // case-sensitive, and unknown or repeated keys are refused at the key itself, before later
  // members are looked at.
  const Case cases[] = {
      {base, ""},
      {with("schemaMajor", "18446744073709551615"), ""},
      {with("lastProjection", R"({"signature":null})"), ""},
      {R"([1,"s","r","c",1,2,"i","full"])", ""},
      {with("lastProjection", R"("Signature")"),
       "unknown variant `Signature`, expected one of `full`, `declaration`, `signature`, "
       "`documentation`, `body` at line 1 column 192"},
      {with("maxBytes", "-1"), "invalid value: integer `-1`, expected u64 at line 1 column 119"},
      {with("maxBytes", "1.5"),
       "invalid type: floating point `1.5`, expected u64 at line 1 column 120"},
      {with("lastIdentity", "null"), "invalid type: null, expected a string at line 1 column 155"},
      {R"({"schemaMajor":1,"snapshotDigest":"s","requestDigest":"r","closureDigest":"c",)"
       R"("maxBytes":1,"maxItems":2,"lastProjection":"full"})",
       "missing field `lastIdentity` at line 1 column 128"},
      {R"({"nextOrdinal":3})",
       "unknown field `nextOrdinal`, expected one of `schemaMajor`, `snapshotDigest`, "
       "`requestDigest`, `closureDigest`, `maxBytes`, `maxItems`, `lastIdentity`, "
       "`lastProjection` at line 1 column 14"},
      {R"({"schemaMajor":1,"schemaMajor":1})", "duplicate field `schemaMajor` at line 1 column 30"},
      {R"([1,"s","r","c",1,2,"i"])",
       "invalid length 7, expected struct ContinuationPayload with 8 elements at line 1 column "
       "23"},
  };
  for (const Case& c : cases) {
    auto read = read_json_text<ContinuationPayload>(c.text);
    EXPECT_EQ(read ? std::string() : read.error(), c.error) << c.text;
  }
  // The table shows only that this number reads; here its value is checked, so rounding or
  // clamping on the way in would be noticed.
  EXPECT_EQ(read_json_text<ContinuationPayload>(with("schemaMajor", "18446744073709551615"))
                ->schema_major,
            std::numeric_limits<uint64_t>::max());
}

// Reading the token checks its shape alone. Checksums such as "anything" and "c" are accepted
// here; comparing them with the payload is left to decode_continuation_token.
TEST(ContinuationToken, ReadsEitherOrderAndNothingElse) {
  const std::string payload = kSampleObject;
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // With both members absent, the payload is the one reported. Whitespace around the token is
  // allowed, but a further value after it is not.
  const Case cases[] = {
      {R"({"checksum":"sha256:x","payload":)" + payload + "}", ""},
      {R"( {"payload":)" + payload + R"(,"checksum":"anything"} )", ""},
      {"[" + payload + R"(,"c"])", ""},
      {"[" + payload + "]",
       "invalid length 1, expected struct ContinuationToken with 2 elements at line 1 column "
       "190"},
      {R"({"payload":)" + payload + R"(,"checksum":"c","schemaMajor":1})",
       "unknown field `schemaMajor`, expected `payload` or `checksum` at line 1 column 228"},
      {R"({"payload":null,"checksum":"c"})",
       "invalid type: null, expected struct ContinuationPayload at line 1 column 15"},
      {R"({"payload":)" + payload + R"(,"checksum":1})",
       "invalid type: integer `1`, expected a string at line 1 column 212"},
      {R"({"checksum":"c"})", "missing field `payload` at line 1 column 16"},
      {R"({})", "missing field `payload` at line 1 column 2"},
      {R"("token")",
       "invalid type: string \"token\", expected struct ContinuationToken at line 1 column 7"},
      {R"({"checksum":"c","payload":)" + payload + "} 1",
       "trailing characters at line 1 column 217"},
  };
  for (const Case& c : cases) {
    auto read = read_continuation_token(c.text);
    EXPECT_EQ(read ? std::string() : read.error(), c.error) << c.text;
  }
}

// Unpacks the text by hand before using the decoder, so an encoder and decoder that agreed on a
// wrong layout would still fail.
TEST(ContinuationToken, EncodedAsBase64urlOfCompactJsonChecksumFirst) {
  std::string text = encode_continuation_token(sample()).value();
  std::string json = *base64url_decode(text);
  std::string checksum = checksum_continuation_payload(sample()).value();
  EXPECT_EQ(checksum.substr(0, 7), "sha256:");
  // Seven characters of prefix plus 64 hex digits, the length of a 32-byte SHA-256 digest.
  EXPECT_EQ(checksum.size(), 7u + 64u);
  EXPECT_EQ(json, R"({"checksum":")" + checksum +
                      R"(","payload":{"closureDigest":"sha256:clo",)"
                      R"("lastIdentity":"spec:001-a","lastProjection":"body","maxBytes":4096,)"
                      R"("maxItems":10,"requestDigest":"sha256:req","schemaMajor":1,)"
                      R"("snapshotDigest":"sha256:snap"}})");
  auto decoded = decode_continuation_token(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, sample());
}

// Syntax errors, missing members and checksum mismatches all collapse into one message and exit
// code 3, so a caller cannot tell from them which step refused the text.
TEST(ContinuationToken, EveryFailureIsOneMalformedContinuation) {
  const std::string checksum = checksum_continuation_payload(sample()).value();
  const std::string payload = kSampleObject;
  // The last six characters are `body"}`; swapping them for `full"}` leaves a valid payload that
  // no longer matches the checksum taken from the sample.
  const std::string other = payload.substr(0, payload.size() - 6) + "full\"}";
  // In the entry with `extra`, the payload's own closing brace is cut off so the member lands
  // inside the payload, and two braces then close payload and token.
  const std::string texts[] = {
      "A",                           // remainder 1
      "e30=",                        // padding
      base64url_encode("not json"),  // not a token
      base64url_encode(R"({"checksum":")" + checksum + R"(","payload":)" + other + "}"),
      base64url_encode(R"({"checksum":")" + checksum + R"(","payload":)" +
                       payload.substr(0, payload.size() - 1) + R"(,"extra":1}})"),
      base64url_encode(R"({"payload":)" + payload + "}"),
      "",
  };
  for (const std::string& text : texts) {
    auto decoded = decode_continuation_token(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(format_command_error(decoded.error()), "usage error: malformed continuation");
    EXPECT_EQ(exit_code(decoded.error()), 3);
  }
  // The checksum covers the payload's values, not the token's layout.
  std::string spaced = R"({ "payload" : )" + payload + R"( , "checksum" : ")" + checksum + "\" }";
  // Here the payload comes first, has spaces around it and keeps the sample's declaration order,
  // yet the checksum computed from the struct still matches.
  EXPECT_TRUE(decode_continuation_token(base64url_encode(spaced)));
}

}  // namespace
}  // namespace brackwell
