/*
 * Checks the signing chain from the bottom up: raw Ed25519 signatures, the files keys are read
 * from, then seals made, verified, written as JSON and read back. Hex literals pass through small
 * helpers into byte arrays and keys, and several tests share the seed kSeed1. In verify_seal a
 * signature that does not match is a false value, while a malformed seal is an error. Many
 * failures are compared by their full message, so rewording one breaks these tests.
 */
#include <gtest/gtest.h>

#include "core/attest/ed25519.h"
#include "core/attest/seal.h"
#include "core/support/hash.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// Dereferences the result unchecked, so it is only for well-formed literals. Empty text gives no
// bytes, which the first vector's message relies on.
std::vector<uint8_t> hex(std::string_view text) {
  return *collect_hex_bytes(text);
}

template <size_t N>
std::array<uint8_t, N> hex_array(std::string_view text) {
  // N must be at least the number of decoded bytes, as std::copy does not check the room in out;
  // fewer bytes would leave zeros at the end.
  std::array<uint8_t, N> out{};
  std::vector<uint8_t> bytes = hex(text);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

SigningKey key_from(std::string_view seed_hex) {
  return std::move(*SigningKey::from_seed(hex_array<32>(seed_hex)));
}

constexpr std::string_view kSeed1 =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr std::string_view kPublic1 =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// RFC 8032, section 7.1, tests 1 to 3.
TEST(Ed25519, SignsAndVerifiesThePublishedVectors) {
  struct Vector {
    std::string_view seed, public_key, message, signature;
  };
  const Vector vectors[] = {
      {kSeed1, kPublic1, "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
       "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
       "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const Vector& v : vectors) {
    const SigningKey key = key_from(v.seed);
    EXPECT_EQ(encode_seal_hex(key.public_key()), v.public_key);
    const std::vector<uint8_t> message = hex(v.message);
    const Ed25519Signature signature = key.sign(message);
    EXPECT_EQ(encode_seal_hex(signature), v.signature);
    EXPECT_TRUE(ed25519_verify(signature, message, key.public_key()));
    // One more zero byte makes a different message, even from the empty one, so the signature must
    // no longer hold.
    std::vector<uint8_t> other = message;
    other.push_back(0);
    EXPECT_FALSE(ed25519_verify(signature, other, key.public_key()));
  }
}

// S + L is the same scalar, but not its canonical form; a small-order R or
// key never verifies, although such a key decodes.
TEST(Ed25519, VerificationIsStrict) {
  const SigningKey key = key_from(kSeed1);
  const std::vector<uint8_t> message = {1, 2, 3};
  const Ed25519Signature signature = key.sign(message);
  // The group order L, lowest byte first, as S is stored in a signature.
  const auto order =
      hex_array<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  Ed25519Signature high = signature;
  unsigned carry = 0;
  // Adds L to S, the second half of the signature, from the low byte up. If a byte of S were 0x20,
  // 0x20 + 0xed = 0x10d would store 0x0d and carry 1. S is below L, so the sum stays under 2^254
  // and nothing is carried out of the last byte.
  for (size_t i = 0; i < 32; ++i) {
    const unsigned sum = high[32 + i] + order[i] + carry;
    high[32 + i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  // Multiplying the base point by S + L gives the same point as S, so the verification equation
  // still holds; only a range check on S can refuse this one.
  EXPECT_FALSE(ed25519_verify(high, message, key.public_key()));

  // The neutral element, a point of order one.
  const auto identity =
      hex_array<32>("0100000000000000000000000000000000000000000000000000000000000000");
  EXPECT_TRUE(ed25519_point_decodes(identity));
  Ed25519Signature small_r = signature;
  std::copy(identity.begin(), identity.end(), small_r.begin());
  EXPECT_FALSE(ed25519_verify(small_r, message, key.public_key()));
  EXPECT_FALSE(ed25519_verify(signature, message, identity));

  // y = 2 has no x on the curve; y = p + 1 and the negative zero encode y = 1 improperly.
  EXPECT_FALSE(ed25519_point_decodes(
      hex_array<32>("0200000000000000000000000000000000000000000000000000000000000000")));
  // p is 2^255 - 19 and its low byte is 0xed, so the 0xee here makes p + 1, which equals 1 modulo
  // p.
  EXPECT_FALSE(ed25519_point_decodes(
      hex_array<32>("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")));
  // The top bit of the last byte is the sign of x. At y = 1, x is 0, which has no negative, so the
  // bit must be clear.
  EXPECT_FALSE(ed25519_point_decodes(
      hex_array<32>("0100000000000000000000000000000000000000000000000000000000000080")));
  EXPECT_TRUE(ed25519_point_decodes(hex_array<32>(kPublic1)));
}

TEST(Seal, KeyFilesAreHexDigitsOrThirtyTwoRawBytes) {
  struct Case {
    std::string file;
    bool ok;
  };
  const std::string digits(kSeed1);
  std::string upper = digits;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Whitespace is trimmed around hex digits but not accepted inside them: the space that replaces
  // a digit keeps the length at 64 and is still refused. Raw keys need not be text, only 32 bytes
  // long; 33 bytes, 63 digits and 65 digits fit neither form.
  const Case cases[] = {
      {digits + "\n", true},
      {" \t" + upper + "\r\n", true},
      {std::string(32, 'z'), true},
      {std::string(32, '\xff'), true},
      {std::string(33, 'z'), false},
      {digits.substr(1), false},
      {digits + "0", false},
      {digits.substr(0, 30) + " " + digits.substr(31), false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 32> out{};
    auto parsed = parse_key_bytes(c.file, "signing key", out);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.file;
    if (!parsed) {
      EXPECT_EQ(format_command_error(parsed.error()),
                "config error: signing key must be 32 raw bytes or a 64-character hex string");
    }
  }
  std::array<uint8_t, 32> lower{}, mixed{};
  ASSERT_TRUE(parse_key_bytes(digits, "public key", lower));
  ASSERT_TRUE(parse_key_bytes(upper, "public key", mixed));
  EXPECT_EQ(lower, mixed);
  EXPECT_EQ(encode_seal_hex(lower), digits);
}

TEST(Seal, ReadingKeyFiles) {
  TempDir dir;
  dir.write("seed", std::string(kSeed1) + "\n");
  dir.write("pub", std::string(kPublic1));
  dir.write("off-curve", "0200000000000000000000000000000000000000000000000000000000000000");
  dir.write("short", "abc");
  auto signing = read_signing_key(dir.path() / "seed");
  ASSERT_TRUE(signing.has_value());
  EXPECT_EQ(encode_seal_hex(signing->public_key()), kPublic1);
  EXPECT_EQ(*read_public_key(dir.path() / "pub"), signing->public_key());

  auto error = [&](auto result) { return format_command_error(result.error()); };
  // The file holds 64 good hex digits, so it parses as key bytes and fails only when they are
  // decoded as a point.
  EXPECT_EQ(error(read_public_key(dir.path() / "off-curve")),
            "config error: invalid ed25519 public key: signature error");
  EXPECT_EQ(error(read_signing_key(dir.path() / "short")),
            "config error: signing key must be 32 raw bytes or a 64-character hex string");
  EXPECT_EQ(error(read_signing_key(dir.path() / "absent")), "io error: read signing key " +
                                                                (dir.path() / "absent").string() +
                                                                ": No such file or directory");
  EXPECT_EQ(error(read_public_key(dir.path())),
            "io error: read public key " + dir.path().string() + ": not a regular file");
}

TEST(Seal, MakingCheckingAndWritingASeal) {
  const SigningKey key = key_from(kSeed1);
  const std::string digest = sha256_hex("record\n");
  // The digest is trimmed before use: this seal equals the one made from the bare digest below.
  // That comparison also needs signing to be deterministic, as Ed25519 is.
  auto seal = seal_digest(" " + digest + "\n", key, "ops", "2024-01-01T00:00:00Z");
  ASSERT_TRUE(seal.has_value());
  EXPECT_EQ(seal->alg, "ed25519");
  // The signature covers the 32 bytes the digest stands for, not its 64 hex characters.
  EXPECT_EQ(seal->sig, encode_seal_hex(key.sign(hex(digest))));
  EXPECT_EQ(*seal, *seal_digest(digest, key, "ops", "2024-01-01T00:00:00Z"));
  EXPECT_TRUE(*verify_seal(digest, *seal, key.public_key()));
  EXPECT_FALSE(*verify_seal(sha256_hex("other\n"), *seal, key.public_key()));
  const SigningKey other = key_from(std::string(64, '1'));
  EXPECT_FALSE(*verify_seal(digest, *seal, other.public_key()));
  EXPECT_EQ(format_command_error(seal_digest("abc", key, "k", "t").error()),
            "config error: hex string has an odd length");

  struct Case {
    std::string alg, sig;
    std::string error;  // empty: verifies
  };
  // A signature is 128 digits. Dropping one leaves 127, an odd count; dropping two leaves 126,
  // which decode to 63 bytes; putting g first keeps the length but is no hex digit.
  const Case cases[] = {
      {"ed25519", "  " + seal->sig + "\n", ""},
      {"Ed25519", seal->sig, "unsupported seal algorithm 'Ed25519' (only ed25519 is supported)"},
      {"ed25519", seal->sig.substr(1), "seal: hex string has an odd length"},
      {"ed25519", seal->sig.substr(2), "ed25519 signature must be 64 bytes"},
      {"ed25519", "g" + seal->sig.substr(1), "seal: invalid hex: invalid digit found in string"},
  };
  for (const Case& c : cases) {
    LedgerSeal changed = *seal;
    changed.alg = c.alg;
    changed.sig = c.sig;
    auto valid = verify_seal(digest, changed, key.public_key());
    if (c.error.empty()) {
      ASSERT_TRUE(valid.has_value()) << valid.error().message();
      EXPECT_TRUE(*valid);
    } else {
      ASSERT_FALSE(valid.has_value()) << c.sig;
      EXPECT_EQ(valid.error().kind(), ErrorKind::Schema);
      EXPECT_EQ(valid.error().message(), c.error);
    }
  }

  // The quote and the control byte force escapes in the output. A sig of "ab" is far too short for
  // a signature, so writing and reading a seal do not check it.
  const LedgerSeal written{"ed25519", "k\"\x01", "2024-01-01T00:00:00.5Z", "ab"};
  const std::string text = *render_seal_json(written);
  EXPECT_EQ(text,
            "{\n"
            "  \"alg\": \"ed25519\",\n"
            "  \"keyId\": \"k\\\"\\u0001\",\n"
            "  \"signedAt\": \"2024-01-01T00:00:00.5Z\",\n"
            "  \"sig\": \"ab\"\n"
            "}");
  EXPECT_EQ(*deserialize_ledger_seal(text + "\n"), written);
  // The byte 0xff never occurs in UTF-8, so this key id cannot become a JSON string and rendering
  // fails.
  EXPECT_FALSE(render_seal_json({"ed25519", "\xff", "t", "s"}).has_value());
}

TEST(Seal, StrictSealReader) {
  // Each input is paired with its expected error, empty when it is accepted. Columns count from 1:
  // the second alg key in the duplicate case closes at column 18, and a missing field is reported
  // at the closing brace, column 41.
  const std::pair<std::string, std::string> cases[] = {
      {R"(["a", "k", "t", "s"])", ""},
      {R"({"sig": "s", "signedAt": "t", "keyId": "k", "alg": "a"})", ""},
      {R"({"alg": "a", "keyId": "k", "signedAt": "t", "sig": "s", "note": "n"})",
       "unknown field `note`, expected one of `alg`, `keyId`, `signedAt`, `sig` at line 1 "
       "column 62"},
      {R"({"alg": "a", "signedAt": "t", "sig": "s"})", "missing field `keyId` at line 1 column 41"},
      {R"({"alg": "a", "alg": "a"})", "duplicate field `alg` at line 1 column 18"},
      {R"(["a", "k", "t"])",
       "invalid length 3, expected struct LedgerSeal with 4 elements at line 1 column 15"},
      {"7", "invalid type: integer `7`, expected struct LedgerSeal at line 1 column 1"},
  };
  for (const auto& [text, error] : cases) {
    ReadResult<LedgerSeal> read = deserialize_ledger_seal(text);
    EXPECT_EQ(read.ok() ? "" : read.error(), error) << text;
  }
}

TEST(Seal, SealPathReplacesTheExtension) {
  EXPECT_EQ(seal_path_for("d/attestation.json"), "d/attestation.sig");
  EXPECT_EQ(seal_path_for("by-spec/042-x.y.json"), "by-spec/042-x.y.sig");
  EXPECT_EQ(seal_path_for("d/copy"), "d/copy.sig");
  EXPECT_EQ(seal_path_for("d/.hidden"), "d/.hidden.sig");
}

}  // namespace
}  // namespace brackwell
