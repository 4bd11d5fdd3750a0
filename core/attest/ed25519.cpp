/*
 * Signs and verifies with Ed25519 through libsodium and tells whether 32 bytes decode to a curve
 * point. The entry points make sure the library is initialised, except sign, which relies on
 * from_seed having done so. A SigningKey owns its secret through a pointer, so a moved-from key
 * must not be used to sign.
 */
#include "core/attest/ed25519.h"

#include <algorithm>

#include <sodium.h>

namespace brackwell {
namespace {

bool sodium_ready() {
  // sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static keeps
  // the result, so a failure is not retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// y >= 2^255 - 19, the sign bit aside.
bool encodes_y_above_prime(std::span<const uint8_t, 32> key) {
  // The prime in little-endian bytes is ed, thirty times ff, then 7f. A first byte of ec is
  // therefore p - 1 and still allowed, while ed is p itself.
  if ((key[31] & 0x7f) != 0x7f || key[0] < 0xed) return false;
  return std::all_of(key.begin() + 1, key.begin() + 31, [](uint8_t b) { return b == 0xff; });
}

// y = 1 or y = p - 1, the two points whose x is zero.
bool encodes_zero_x(std::span<const uint8_t, 32> key) {
  auto middle_all = [&](uint8_t value) {
    return std::all_of(key.begin() + 1, key.begin() + 31, [=](uint8_t b) { return b == value; });
  };
  const uint8_t top = key[31] & 0x7f;
  return (key[0] == 0x01 && top == 0x00 && middle_all(0x00)) ||
         (key[0] == 0xec && top == 0x7f && middle_all(0xff));
}

}  // namespace

struct SigningKey::Secret {
  uint8_t secret[crypto_sign_SECRETKEYBYTES];  // the seed, then the public key
  Ed25519PublicKey public_key;
  // sodium_memzero is used because a plain memset just before the memory is freed may be optimised
  // away.
  ~Secret() { sodium_memzero(secret, sizeof secret); }
};

SigningKey::SigningKey(std::unique_ptr<Secret> secret) : secret_(std::move(secret)) {}
// Defaulted here and not in the class, as deleting a Secret needs its complete type.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

Result<SigningKey> SigningKey::from_seed(std::span<const uint8_t, 32> seed) {
  static_assert(crypto_sign_SEEDBYTES == 32 && crypto_sign_PUBLICKEYBYTES == 32 &&
                crypto_sign_BYTES == 64);
  if (!sodium_ready()) return fail(CommandError::internal("libsodium could not be initialised"));
  auto secret = std::make_unique<Secret>();
  crypto_sign_seed_keypair(secret->public_key.data(), secret->secret, seed.data());
  return SigningKey(std::move(secret));
}

const Ed25519PublicKey& SigningKey::public_key() const {
  return secret_->public_key;
}

Ed25519Signature SigningKey::sign(std::span<const uint8_t> message) const {
  Ed25519Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_->secret);
  return signature;
}

bool ed25519_point_decodes(std::span<const uint8_t, 32> key) {
  if (!sodium_ready() || encodes_y_above_prime(key)) return false;
  // Zero has no negative, so a set sign bit is invalid for these two points.
  if (encodes_zero_x(key) && (key[31] & 0x80) != 0) return false;
  // Adding a point to itself decodes it without the subgroup and small-order
  // tests that every other libsodium entry point applies.
  uint8_t sum[crypto_core_ed25519_BYTES];
  return crypto_core_ed25519_add(sum, key.data(), key.data()) == 0;
}

bool ed25519_verify(const Ed25519Signature& signature, std::span<const uint8_t> message,
                    const Ed25519PublicKey& key) {
  if (!sodium_ready()) return false;
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

}  // namespace brackwell
