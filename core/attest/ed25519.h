#pragma once
// Ed25519 (RFC 8032) through libsodium: key pairs from a 32-byte seed,
// deterministic detached signatures, a plain point decode of a public key,
// and strict verification (canonical S; neither R nor the key of small
// order).

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/support/command_error.h"

namespace brackwell {

using Ed25519PublicKey = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;

// A seed and the key pair derived from it, held apart from copies and wiped
// when the key is destroyed.
class SigningKey {
 public:
  // An internal error only when libsodium cannot start.
  static Result<SigningKey> from_seed(std::span<const uint8_t, 32> seed);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  const Ed25519PublicKey& public_key() const;
  Ed25519Signature sign(std::span<const uint8_t> message) const;

 private:
  struct Secret;
  explicit SigningKey(std::unique_ptr<Secret> secret);
  std::unique_ptr<Secret> secret_;
};

// The 32 bytes are the encoding of a curve point (y below the field prime,
// x recoverable, no negative zero); small-order points decode.
bool ed25519_point_decodes(std::span<const uint8_t, 32> key);

// Strict verification: false for any signature that is not valid.
bool ed25519_verify(const Ed25519Signature& signature, std::span<const uint8_t> message,
                    const Ed25519PublicKey& key);

}  // namespace brackwell
