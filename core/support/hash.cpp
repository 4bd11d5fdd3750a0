#include "core/support/hash.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <openssl/evp.h>

namespace brackwell {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

namespace {

// Fetched once: naming the digest on every initialisation makes the library
// look it up again each time, which costs more than hashing a short text.
const EVP_MD* sha256_method() {
  static const EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return method;
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  const EVP_MD* method = sha256_method();
  if (!state_->ctx || !method || EVP_DigestInit_ex(state_->ctx, method, nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->ctx);
}

void Sha256::reset() {
  if (EVP_DigestInit_ex(state_->ctx, sha256_method(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

void Sha256::update(std::span<const uint8_t> bytes) {
  EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::array<uint8_t, 32> Sha256::finish() {
  std::array<uint8_t, 32> out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &length);
  return out;
}

std::string Sha256::finish_hex() {
  auto digest = finish();
  return to_hex(digest);
}

std::string to_hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.resize(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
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
