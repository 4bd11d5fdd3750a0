#include "core/support/hash.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// OpenSSL 3 marks the SHA256_* calls deprecated in favour of EVP; they stay
// supported, and they spare what EVP costs: its first use sets up the whole
// provider machinery and reads the system's OpenSSL configuration, which
// cost a short run more than all of its hashing, and a short digest pays
// for its dispatch (below).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace brackwell {

namespace {

SHA256_CTX& context(unsigned char* state) {
  return *reinterpret_cast<SHA256_CTX*>(state);
}

void write_hex(std::span<const uint8_t> bytes, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
}

}  // namespace

static_assert(sizeof(SHA256_CTX) <= 112 && alignof(SHA256_CTX) <= 8);

// The plain context rather than the EVP one: the EVP context allocates its
// state again at every initialisation and goes through a dispatch on every
// call, and a section digest hashes little enough for that to show. Both
// reach the same block function.
Sha256::Sha256() {
  reset();
}

void Sha256::reset() {
  SHA256_Init(&context(state_));
}

void Sha256::update(std::string_view bytes) {
  SHA256_Update(&context(state_), bytes.data(), bytes.size());
}

void Sha256::update(std::span<const uint8_t> bytes) {
  SHA256_Update(&context(state_), bytes.data(), bytes.size());
}

std::array<uint8_t, 32> Sha256::finish() {
  std::array<uint8_t, 32> out{};
  SHA256_Final(out.data(), &context(state_));
  return out;
}

std::string Sha256::finish_hex() {
  const std::array<char, 64> digits = finish_hex_digits();
  return std::string(digits.data(), digits.size());
}

std::array<char, 64> Sha256::finish_hex_digits() {
  const std::array<uint8_t, 32> digest = finish();
  std::array<char, 64> out;
  write_hex(digest, out.data());
  return out;
}

std::string to_hex(std::span<const uint8_t> bytes) {
  std::string out(bytes.size() * 2, '\0');
  write_hex(bytes, out.data());
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish_hex();
}

std::string sha256_pin(std::string_view hex_digest) {
  return "sha256:" + std::string(hex_digest);
}

std::array<uint8_t, 32> sha256_bytes(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls emit(piece) with the normalised text in pieces.
template <class Emit>
void normalize_pieces(std::string_view text, Emit emit) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const void* found = std::memchr(text.data(), '\r', text.size());
    if (!found) {
      emit(text);
      return;
    }
    size_t cr = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    if (cr) emit(text.substr(0, cr));
    emit(std::string_view("\n", 1));
    size_t skip = cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1;
    text.remove_prefix(cr + skip);
  }
}

}  // namespace

std::string normalize_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  normalize_pieces(text, [&](std::string_view piece) { out.append(piece); });
  return out;
}

void update_normalized(Sha256& hasher, std::string_view text) {
  normalize_pieces(text, [&](std::string_view piece) { hasher.update(piece); });
}

std::string digest_corpus_files(std::vector<CorpusFile> files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
  Sha256 hasher;
  for (CorpusFile& file : files) {
    hasher.update(file.path);
    hasher.update(std::string_view("\0", 1));
    update_normalized(hasher, file.content);
    std::string().swap(file.content);  // released once hashed
  }
  return hasher.finish_hex();
}

}  // namespace brackwell
