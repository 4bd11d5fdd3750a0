/*
 * Signs an attestation with one of two Ed25519 keys, alters the stored seal, and checks what
 * `verify-attestation` says about it. Setup derives both pairs and writes them as hex files, whose
 * paths go to the program and whose public halves go into the expected messages. The tests depend
 * on the split between what the signature covers and what it does not: `keyId` and `signedAt` can
 * be edited without breaking it, so a `keyId` that claims another key has to be caught separately.
 * A seal must have been made by `attest` before the helpers that read or edit it are used.
 */
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/attest/ed25519.h"
#include "core/attest/seal.h"
#include "core/support/hash.h"
#include "core/support/text.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// Changes the letters a to f and leaves digits alone, so the result still spells the same key. The
// cast to unsigned char is needed because toupper is undefined for negative values other than EOF.
std::string hex_in_upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Two key pairs made here; the files hold the seed or the public key in hex.
class SealVerdictE2e : public RepoTest {
 protected:
  void SetUp() override {
    write({{"src/a.rs", "pub fn a() {}\n"},
           {"specs/042-alpha/spec.md", index_spec("042-alpha", "establishes:\n  - src/a.rs\n")}});
    for (const char* name : {"k1", "k2"}) {
      // The seed is a hash of fixed text, so both keys are the same in each run. SHA-256 yields 32
      // bytes, the length of an Ed25519 seed.
      const auto seed = sha256_bytes(std::string("seal verdict ") + name);
      keys.write(std::string(name) + ".seed", to_hex(seed) + "\n");
      keys.write(std::string(name) + ".pub",
                 encode_seal_hex(SigningKey::from_seed(seed)->public_key()) + "\n");
    }
    // Read back only after the loop has written the files. public_hex drops the newline, so the
    // values can be set straight into expected lines.
    k1 = public_hex("k1");
    k2 = public_hex("k2");
  }
  std::string public_hex(const std::string& name) const {
    return std::string(trim_white_space(keys.read(name + ".pub")));
  }
  std::string key(const std::string& file) const { return (keys.path() / file).string(); }
  std::string seal() const { return repo.read(".derived/attestation/attestation.sig"); }
  // The stored seal with one member's value replaced, the signature untouched.
  void edit_seal(const std::string& member, const std::string& value) const {
    // The ordered form keeps the members in their stored sequence, so the rewritten file differs
    // in the edited value and not in member order.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(seal());
    parsed[member] = value;
    repo.write(".derived/attestation/attestation.sig", parsed.dump(2) + "\n");
  }
  CliOutput verify(const std::string& public_key, bool json = false) const {
    std::vector<std::string> args = {"verify-attestation", "--signature", "--public-key",
                                     key(public_key)};
    if (json) args.push_back("--json");
    return run(args);
  }
  TempDir keys;
  std::string k1, k2;
};

TEST_F(SealVerdictE2e, TheVerdictNamesTheKeyThatVerified) {
  ASSERT_EQ(run({"attest", "--sign", "--key", key("k1.seed")}).status, 0);
  const std::string valid = "signature: VALID (sealed by key " + k1 + ")\n";

  struct Case {
    std::string member, value;
    std::string out, err;
  };
  // This verdict differs from a failed signature: the signature does verify against the supplied
  // key, but the seal claims a different one.
  const std::string names_k2 = "signature: INVALID (the seal's keyId names key " + k2 +
                               ", but the signature was made by key " + k1 + ")\n";
  const std::string upper_k2 = hex_in_upper_case(k2);
  const Case cases[] = {
      {"keyId", k2, "", names_k2},
      {"keyId", upper_k2, "", names_k2},
      {"keyId", "  " + k2 + "\n", "", names_k2},
      {"keyId", " " + k1 + "\t", valid, ""},
      {"keyId", "k2 " + k2,
       "signature: VALID (sealed by key " + k1 + "; keyId 'k2 " + k2 +
           "' is the sealer's unsigned label)\n",
       ""},
      {"keyId", "ops\x1b",
       "signature: VALID (sealed by key " + k1 +
           "; keyId 'ops\\u{1b}' is the sealer's unsigned label)\n",
       ""},
      {"signedAt", "1999-12-31T23:59:59Z", valid, ""},
      {"signedAt", "unknown", valid, ""},
  };
  const std::string original = seal();
  for (const Case& c : cases) {
    // Each case starts from the seal as signed. Without this, a `keyId` edit would carry over into
    // the `signedAt` cases.
    repo.write(".derived/attestation/attestation.sig", original);
    edit_seal(c.member, c.value);
    CliOutput checked = verify("k1.pub");
    EXPECT_EQ(checked.out, c.out) << c.value;
    EXPECT_EQ(checked.err, c.err) << c.value;
    // The expected status follows from the case: no error text means 0, otherwise 1.
    EXPECT_EQ(checked.status, c.err.empty() ? 0 : 1) << c.value;
    // The other key never verifies it, whatever keyId says.
    CliOutput other = verify("k2.pub");
    // The signature is judged before the `keyId`, so the message is the same even in the cases
    // where the seal names k2.
    EXPECT_EQ(other.err,
              "signature: INVALID (the seal does not verify against the supplied public key)\n");
    EXPECT_EQ(other.status, 1);
  }

  repo.write(".derived/attestation/attestation.sig", original);
  edit_seal("keyId", k2);
  CliOutput both =
      run({"verify-attestation", "--recompute", "--signature", "--public-key", key("k1.pub")});
  // The two checks report separately. Editing the seal leaves the attestation reproducible, so
  // recompute matches on standard output while the signature fails on standard error, and one
  // failure is enough for status 1.
  EXPECT_EQ(both.out, "recompute: MATCH (the corpus reproduces this attestation)\n");
  EXPECT_EQ(both.err, names_k2);
  EXPECT_EQ(both.status, 1);
}

TEST_F(SealVerdictE2e, JsonNamesTheKeyAndTheReason) {
  ASSERT_EQ(run({"attest", "--sign", "--key", key("k1.seed"), "--key-id", "ops"}).status, 0);
  // Checks that the verdict agrees with the process status, then returns only the signature part.
  // Its dump has sorted keys, so a missing or additional member would fail the comparison.
  const auto signature = [&](const std::string& public_key) {
    CliOutput checked = verify(public_key, true);
    const auto verdict = nlohmann::json::parse(checked.out);
    EXPECT_EQ(verdict["exitCode"], checked.status);
    EXPECT_EQ(verdict["outcome"], checked.status == 0 ? "ok" : "finding");
    return verdict["report"]["signature"].dump();
  };
  EXPECT_EQ(signature("k1.pub"), R"({"keyId":"ops","publicKey":")" + k1 + R"(","valid":true})");
  // `publicKey` is the key supplied for the check, not the one that signed. `reason` appears only
  // when `valid` is false.
  EXPECT_EQ(
      signature("k2.pub"),
      R"({"keyId":"ops","publicKey":")" + k2 +
          R"(","reason":"the seal does not verify against the supplied public key","valid":false})");
  edit_seal("keyId", k2);
  EXPECT_EQ(signature("k1.pub"), R"({"keyId":")" + k2 + R"(","publicKey":")" + k1 +
                                     R"(","reason":"the seal's keyId names key )" + k2 +
                                     ", but the signature was made by key " + k1 +
                                     R"(","valid":false})");
}

// A key id written as a key is held to the signing key when the seal is made,
// so attest never writes a seal that cannot verify.
TEST_F(SealVerdictE2e, AttestRefusesAKeyIdNamingAnotherKey) {
  // The seed belongs to k1 while the id spells k2, so the command is refused as a usage error.
  CliOutput refused = run({"attest", "--sign", "--key", key("k1.seed"), "--key-id", k2});
  EXPECT_EQ(refused.err, "brackwell: usage error: attest --key-id names key " + k2 +
                             ", but the signing key is " + k1 +
                             ": a key id written as a public key must be the signing key's; "
                             "nothing was written\n");
  EXPECT_EQ(refused.status, 3);
  // Even the directory is absent, so the refusal comes before any output is created.
  EXPECT_FALSE(repo.exists(".derived/attestation"));

  const std::string upper_k1 = hex_in_upper_case(k1);
  CliOutput same = run({"attest", "--sign", "--key", key("k1.seed"), "--key-id", upper_k1});
  ASSERT_EQ(same.status, 0) << same.err;
  // The id is stored in the case it was given. It still names the signing key, so the verdict
  // below carries no note about an unsigned label.
  EXPECT_NE(seal().find("\"keyId\": \"" + upper_k1 + "\""), std::string::npos);
  EXPECT_EQ(verify("k1.pub").out, "signature: VALID (sealed by key " + k1 + ")\n");
}

}  // namespace
}  // namespace brackwell::testing
