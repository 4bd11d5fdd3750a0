/*
 * Pins down what check_seal reports when a seal's keyId and the verifying key disagree. Seals come
 * from seal_digest with keys derived from short names; their fields are edited on copies, or the
 * keyId is misleading from the start. Together the cases fix an order: an unsupported alg is an
 * error, then the signature is judged, and only a good signature lets keyId matter. How a keyId is
 * read as a key is tested apart, through key_named_by_key_id.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "core/attest/ed25519.h"
#include "core/attest/seal.h"
#include "core/support/hash.h"

namespace brackwell {
namespace {

// The SHA-256 of the name is exactly the 32 bytes a seed takes, so a name gives the same key in
// every run.
SigningKey key_made_for(std::string_view name) {
  return std::move(*SigningKey::from_seed(sha256_bytes(name)));
}

// Works on its own copy, so the caller's string stays as it was. The lambda takes unsigned char
// because std::toupper is undefined for most negative values.
std::string upper_hex(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// keyId and signedAt lie outside what is signed: each edit below keeps the
// signature good, and only a keyId written as another key's hex turns the
// seal INVALID.
TEST(SealKeyId, TamperedSealsAgainstTheKeyTheyVerifyWith) {
  const SigningKey k1 = key_made_for("k1");
  const SigningKey k2 = key_made_for("k2");
  const std::string k1_hex = encode_seal_hex(k1.public_key());
  const std::string k2_hex = encode_seal_hex(k2.public_key());
  const std::string digest = sha256_hex("record\n");
  const LedgerSeal sealed = *seal_digest(digest, k1, k1_hex, "2026-01-01T00:00:00Z");

  struct Case {
    std::string key_id;
    std::string signed_at;
    SealCheck expected;
  };
  // U+00A0 in UTF-8, a space outside ASCII: the trimming around a keyId has to cover it too.
  const std::string nbsp = "\xc2\xa0";
  const Case cases[] = {
      {k1_hex, "2026-01-01T00:00:00Z", SealCheck::Valid},
      {k2_hex, "2026-01-01T00:00:00Z", SealCheck::KeyIdNamesAnotherKey},
      {upper_hex(k2_hex), "2026-01-01T00:00:00Z", SealCheck::KeyIdNamesAnotherKey},
      {" " + k2_hex + "\n", "2026-01-01T00:00:00Z", SealCheck::KeyIdNamesAnotherKey},
      {nbsp + k2_hex + nbsp, "2026-01-01T00:00:00Z", SealCheck::KeyIdNamesAnotherKey},
      {k2_hex.substr(0, 32) + upper_hex(k2_hex.substr(32)), "", SealCheck::KeyIdNamesAnotherKey},
      // The same key written otherwise is still that key.
      {upper_hex(k1_hex), "2026-01-01T00:00:00Z", SealCheck::Valid},
      {"\t" + k1_hex + " \r\n", "2026-01-01T00:00:00Z", SealCheck::Valid},
      // Not a key in hex: a label, never compared.
      {"ops", "2026-01-01T00:00:00Z", SealCheck::Valid},
      {"", "2026-01-01T00:00:00Z", SealCheck::Valid},
      {"0x" + k2_hex, "2026-01-01T00:00:00Z", SealCheck::Valid},
      {k2_hex.substr(1), "2026-01-01T00:00:00Z", SealCheck::Valid},
      {k2_hex + "0", "2026-01-01T00:00:00Z", SealCheck::Valid},
      {k2_hex.substr(0, 30) + " " + k2_hex.substr(30), "2026-01-01T00:00:00Z", SealCheck::Valid},
      {"k2 " + k2_hex, "2026-01-01T00:00:00Z", SealCheck::Valid},
      // signedAt is the sealer's word only.
      {k1_hex, "1970-01-01T00:00:00Z", SealCheck::Valid},
      {k1_hex, "unknown", SealCheck::Valid},
      {k1_hex, "next tuesday", SealCheck::Valid},
  };
  for (const Case& c : cases) {
    LedgerSeal tampered = sealed;
    tampered.key_id = c.key_id;
    tampered.signed_at = c.signed_at;
    auto checked = check_seal(digest, tampered, k1.public_key());
    // Stops here on an error, since *checked below needs a value.
    ASSERT_TRUE(checked.has_value()) << checked.error().message();
    EXPECT_EQ(*checked, c.expected) << '"' << c.key_id << "\" at " << c.signed_at;
    // Whatever keyId says, another key never verifies the seal.
    EXPECT_EQ(*check_seal(digest, tampered, k2.public_key()), SealCheck::SignatureFails)
        << c.key_id;
  }
}

TEST(SealKeyId, TheKeyAKeyIdNames) {
  const SigningKey k1 = key_made_for("k1");
  const std::string k1_hex = encode_seal_hex(k1.public_key());
  EXPECT_EQ(key_named_by_key_id(k1_hex), k1.public_key());
  EXPECT_EQ(key_named_by_key_id(upper_hex(k1_hex) + "\n"), k1.public_key());
  EXPECT_EQ(key_named_by_key_id(std::string(64, '0')), Ed25519PublicKey{});
  // The last two labels are still 64 bytes long, so a length check alone would let them through:
  // one has a digit replaced by \xff, the other ends in a two-byte character.
  for (const std::string& label :
       {std::string("ops"), std::string(64, 'g'), std::string(32, 'a'),
        std::string(k1_hex).replace(10, 1, "\xff"), k1_hex.substr(0, 62) + "\xc3\xa9"})
    EXPECT_FALSE(key_named_by_key_id(label).has_value()) << label;
}

// A seal whose signature is bad stays "SignatureFails" whatever its keyId
// names: the key given is the only one checked.
TEST(SealKeyId, ABadSignatureIsReportedAsSuch) {
  const SigningKey k1 = key_made_for("k1");
  const SigningKey k2 = key_made_for("k2");
  const std::string digest = sha256_hex("record\n");
  // Signed by k2 but labelled with k1's hex. Against k1 the signature fails although the label
  // matches; against k2 it holds, and only then does the label count.
  const LedgerSeal by_k2 = *seal_digest(digest, k2, encode_seal_hex(k1.public_key()), "t");
  EXPECT_EQ(*check_seal(digest, by_k2, k1.public_key()), SealCheck::SignatureFails);
  EXPECT_EQ(*check_seal(digest, by_k2, k2.public_key()), SealCheck::KeyIdNamesAnotherKey);
  const LedgerSeal other_record =
      *seal_digest(sha256_hex("other\n"), k1, encode_seal_hex(k1.public_key()), "t");
  EXPECT_EQ(*check_seal(digest, other_record, k1.public_key()), SealCheck::SignatureFails);
  LedgerSeal wrong_alg = other_record;
  // The signature is for another record as well, yet the result is an error and not
  // SignatureFails, so alg is judged first, and by exact case.
  wrong_alg.alg = "ED25519";
  EXPECT_EQ(check_seal(digest, wrong_alg, k1.public_key()).error().kind(), ErrorKind::Schema);
}

}  // namespace
}  // namespace brackwell
