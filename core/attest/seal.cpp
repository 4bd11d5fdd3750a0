/*
 * Turns key files into Ed25519 keys, signs a digest given as hex text, and checks such a signature
 * again. Both key readers share one path: a bounded read into a buffer that is wiped, then a parse
 * that takes hex or raw bytes. Signing and verifying both trim and decode the digest text first,
 * so the signature covers bytes and not their spelling. Unusable input comes back as an error,
 * while a well-formed signature that does not verify is an ordinary result, which check_seal
 * reports as a SealCheck value.
 */
#include "core/attest/seal.h"

#include <fmt/format.h>

#include <sodium.h>

#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/json_text_writer.h"
#include "core/support/record_reader.h"
#include "core/support/request_bounds.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

constexpr std::string_view kOddLength = "hex string has an odd length";
constexpr std::string_view kInvalidDigit = "invalid hex: invalid digit found in string";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes pairs into out, which holds text.size() / 2 bytes; false on a
// byte that is not a hex digit.
bool decode_hex_nibbles(std::string_view text, uint8_t* out) {
  // A last unpaired character would be skipped without an error, so callers settle the length
  // first: collect_hex_bytes refuses odd sizes and decode_hex_key asks for exactly 64.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // For the pair 3f, high is 3 and low is 15, giving 3 * 16 + 15 = 63.
    out[i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

// 64 hex digits of either case, white space around them allowed: the text
// form of a key; out may be left half written when false.
bool decode_hex_key(std::string_view text, std::span<uint8_t, 32> out) {
  if (!is_valid_utf8(text)) return false;
  const std::string_view digits = trim_white_space(text);
  // The length test runs first: it keeps the decoder within the 32 bytes of out, and leaves out
  // untouched for text of another size.
  return digits.size() == 64 && decode_hex_nibbles(digits, out.data());
}

CommandError key_shape_error(std::string_view name) {
  return CommandError::config(
      fmt::format("{} must be 32 raw bytes or a 64-character hex string", name));
}

// The whole file, wiped when it goes.
struct KeyFile {
  std::string bytes;
  // Runs before the string frees its buffer, so the contents are overwritten while still owned, on
  // the error returns of read_key_file too.
  ~KeyFile() { sodium_memzero(bytes.data(), bytes.size()); }
};

Result<void> read_key_file(const std::filesystem::path& path, std::string_view name,
                           std::span<uint8_t, 32> out) {
  KeyFile file;
  OutsideDocument key_document = outside_document(
      kKeyFileDocument, fmt::format("{} {}", name, path.string()), kMaxKeyFileBytes);
  // A raw key may be any 32 bytes, so UTF-8 cannot be required of the file as a whole.
  key_document.utf8 = false;
  if (auto read = read_outside_document(path, key_document, file.bytes); !read)
    return fail(std::move(read.error()));
  return parse_key_bytes(file.bytes, name, out);
}

const Record<LedgerSeal>& ledger_seal_record() {
  static const Record<LedgerSeal> record = Record<LedgerSeal>("LedgerSeal")
                                               .required("alg", &LedgerSeal::alg)
                                               .required("keyId", &LedgerSeal::key_id)
                                               .required("signedAt", &LedgerSeal::signed_at)
                                               .required("sig", &LedgerSeal::sig);
  return record;
}

}  // namespace

std::string encode_seal_hex(std::span<const uint8_t> bytes) {
  return to_hex(bytes);
}

Result<std::vector<uint8_t>> collect_hex_bytes(std::string_view text) {
  if (text.size() % 2 != 0) return fail(CommandError::config(std::string(kOddLength)));
  std::vector<uint8_t> out(text.size() / 2);
  if (!decode_hex_nibbles(text, out.data()))
    return fail(CommandError::config(std::string(kInvalidDigit)));
  return out;
}

Result<void> parse_key_bytes(std::string_view file, std::string_view name,
                             std::span<uint8_t, 32> out) {
  // The two forms cannot be confused, since 32 bytes never hold 64 digits. A 64-character text
  // with one bad digit fails both tests and ends in the error below.
  if (decode_hex_key(file, out)) return {};
  if (file.size() == 32) {
    std::copy(file.begin(), file.end(), out.begin());
    return {};
  }
  // Hex decoding may have written part of a key before it met a bad digit.
  sodium_memzero(out.data(), out.size());
  return fail(key_shape_error(name));
}

Result<SigningKey> read_signing_key(const std::filesystem::path& path) {
  std::array<uint8_t, 32> seed;
  auto read = read_key_file(path, "signing key", seed);
  if (!read) return fail(std::move(read.error()));
  auto key = SigningKey::from_seed(seed);
  // Wiped before the outcome of from_seed is looked at, so this array is cleared on failure too.
  sodium_memzero(seed.data(), seed.size());
  return key;
}

Result<Ed25519PublicKey> read_public_key(const std::filesystem::path& path) {
  Ed25519PublicKey key;
  if (auto read = read_key_file(path, "public key", key); !read)
    return fail(std::move(read.error()));
  // Small-order points pass this test; ed25519_verify is where they are turned down.
  if (!ed25519_point_decodes(key))
    return fail(CommandError::config("invalid ed25519 public key: signature error"));
  return key;
}

Result<LedgerSeal> seal_digest(std::string_view digest_hex, const SigningKey& key,
                               std::string key_id, std::string signed_at) {
  auto message = collect_hex_bytes(trim_white_space(digest_hex));
  if (!message) return fail(std::move(message.error()));
  const Ed25519Signature signature = key.sign(*message);
  return LedgerSeal{std::string(kSealAlgorithm), std::move(key_id), std::move(signed_at),
                    encode_seal_hex(signature)};
}

Result<bool> verify_seal(std::string_view digest_hex, const LedgerSeal& seal,
                         const Ed25519PublicKey& key) {
  if (seal.alg != kSealAlgorithm) {
    return fail(CommandError::schema(fmt::format(
        "unsupported seal algorithm '{}' (only ed25519 is supported)", escape_quoted(seal.alg))));
  }
  auto message = collect_hex_bytes(trim_white_space(digest_hex));
  // collect_hex_bytes reports a config error; here the text is part of a seal check, so its
  // message is carried over into a schema error.
  if (!message) return fail(CommandError::schema("seal: " + message.error().message()));
  auto signature = collect_hex_bytes(trim_white_space(seal.sig));
  if (!signature) return fail(CommandError::schema("seal: " + signature.error().message()));
  Ed25519Signature bytes;
  // The copy below fills a fixed array of 64 bytes, so the size has to match first; that is 128
  // hex digits after trimming.
  if (signature->size() != bytes.size())
    return fail(CommandError::schema("ed25519 signature must be 64 bytes"));
  std::copy(signature->begin(), signature->end(), bytes.begin());
  return ed25519_verify(bytes, *message, key);
}

std::optional<Ed25519PublicKey> key_named_by_key_id(std::string_view key_id) {
  Ed25519PublicKey key;
  if (!decode_hex_key(key_id, key)) return std::nullopt;
  return key;
}

Result<SealCheck> check_seal(std::string_view digest_hex, const LedgerSeal& seal,
                             const Ed25519PublicKey& key) {
  auto valid = verify_seal(digest_hex, seal, key);
  if (!valid) return fail(std::move(valid.error()));
  if (!*valid) return SealCheck::SignatureFails;
  const std::optional<Ed25519PublicKey> named = key_named_by_key_id(seal.key_id);
  // Decoded bytes are compared, so a keyId in capitals still matches; a label gives no key and
  // passes.
  if (named && *named != key) return SealCheck::KeyIdNamesAnotherKey;
  return SealCheck::Valid;
}

Result<std::string> render_seal_json(const LedgerSeal& seal) {
  std::string out;
  JsonTextWriter writer(out);
  writer.begin_object();
  writer.key("alg");
  writer.text(seal.alg);
  writer.key("keyId");
  writer.text(seal.key_id);
  writer.key("signedAt");
  writer.text(seal.signed_at);
  writer.key("sig");
  writer.text(seal.sig);
  writer.end_object();
  if (writer.error()) return fail(CommandError::internal(*writer.error()));
  return out;
}

ReadResult<LedgerSeal> deserialize_ledger_seal(std::string_view text) {
  return read_json_text<LedgerSeal>(text, ledger_seal_record());
}

std::filesystem::path seal_path_for(const std::filesystem::path& record) {
  // Works on a copy: runs/a.json gives runs/a.sig, and v1.2 gives v1.sig because the last dot
  // starts the extension.
  std::filesystem::path seal = record;
  seal.replace_extension("sig");
  return seal;
}

}  // namespace brackwell
