#pragma once
// The detached seal of a stored record: an Ed25519 signature over the 32
// raw bytes of the SHA-256 of the record's bytes, kept in a six-line JSON
// file beside it; the key files it is made and checked with (64 hex digits,
// white space around them allowed, or exactly 32 raw bytes); the hex text of
// keys, digests and signatures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/attest/ed25519.h"
#include "core/support/command_error.h"
#include "core/support/read_status.h"

namespace brackwell {

inline constexpr std::string_view kSealAlgorithm = "ed25519";

struct LedgerSeal {
  std::string alg;
  std::string key_id;
  std::string signed_at;
  std::string sig;
  bool operator==(const LedgerSeal&) const = default;
};

// Two lowercase digits per byte.
std::string encode_seal_hex(std::span<const uint8_t> bytes);

// Pairs of hex digits of either case; the config errors "hex string has an
// odd length" and "invalid hex: invalid digit found in string".
Result<std::vector<uint8_t>> collect_hex_bytes(std::string_view text);

// A key file's 32 bytes into `out`; `name` is "signing key" or "public key".
Result<void> parse_key_bytes(std::string_view file, std::string_view name,
                             std::span<uint8_t, 32> out);

// A key file holds 32 bytes or 64 hex digits; anything far larger is no key.
inline constexpr std::string_view kKeyFileDocument = "a key file";
inline constexpr uint64_t kMaxKeyFileBytes = 4096;

// The file (of any kind: a pipe, process substitution) read within its
// bound and parsed; the bytes read are wiped afterwards.
Result<SigningKey> read_signing_key(const std::filesystem::path& path);
// Also refused when the bytes are no curve point.
Result<Ed25519PublicKey> read_public_key(const std::filesystem::path& path);

// Signs the bytes the digest's hex text encodes.
Result<LedgerSeal> seal_digest(std::string_view digest_hex, const SigningKey& key,
                               std::string key_id, std::string signed_at);

// True when the seal's signature over the digest verifies with the key;
// schema errors for another algorithm or hex text that does not decode.
Result<bool> verify_seal(std::string_view digest_hex, const LedgerSeal& seal,
                         const Ed25519PublicKey& key);

// The key a keyId names when it is written as a public key in hex, the form
// attest gives it by default; letter case and white space around it do not
// count, since a reader takes them for the same key. Any other keyId is a
// label.
std::optional<Ed25519PublicKey> key_named_by_key_id(std::string_view key_id);

enum class SealCheck { Valid, SignatureFails, KeyIdNamesAnotherKey };

// verify_seal, and then a keyId that names a key must name this one: keyId
// and signedAt are not signed, so an edit of either keeps the signature good.
Result<SealCheck> check_seal(std::string_view digest_hex, const LedgerSeal& seal,
                             const Ed25519PublicKey& key);

// The six lines, members in declared order, the last line without its line
// feed; an internal error for a member that is not UTF-8.
Result<std::string> render_seal_json(const LedgerSeal& seal);

ReadResult<LedgerSeal> deserialize_ledger_seal(std::string_view text);

// The record's path with its extension replaced by "sig" (added when the
// name has none).
std::filesystem::path seal_path_for(const std::filesystem::path& record);

}  // namespace brackwell
