#pragma once
// SHA-256 through OpenSSL, written as lowercase hex, and the content digest
// that stands for a set of text files everywhere in the system.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  void update(std::span<const uint8_t> bytes);
  std::array<uint8_t, 32> finish();
  std::string finish_hex();
  // The 64 hex digits without a string to hold them.
  std::array<char, 64> finish_hex_digits();
  // Starts a new digest.
  void reset();

 private:
  // The library's context, held in place: a digest allocates nothing.
  static constexpr size_t kStateSize = 112;
  alignas(8) unsigned char state_[kStateSize];
};

std::string to_hex(std::span<const uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);
// "sha256:" followed by the hex digest, the form used as a pin.
std::string sha256_pin(std::string_view hex_digest);
std::array<uint8_t, 32> sha256_bytes(std::string_view bytes);

// A leading UTF-8 byte-order mark dropped, then every CRLF and every lone CR
// turned into LF; nothing else changes.
std::string normalize_text(std::string_view text);
// Feeds normalize_text(text) to the hash without building it.
void update_normalized(Sha256& hasher, std::string_view text);

struct CorpusFile {
  std::string path;     // repository-relative path, or any label
  std::string content;  // the text as read
};

// SHA-256 over the files sorted bytewise by path (stable), each as its path,
// one zero byte and its normalised content; 64 lowercase hex digits.
std::string digest_corpus_files(std::vector<CorpusFile> files);

}  // namespace brackwell
