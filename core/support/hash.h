#pragma once
// SHA-256 through OpenSSL, written as lowercase hex.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace brackwell {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  void update(std::span<const uint8_t> bytes);
  std::array<uint8_t, 32> finish();
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string to_hex(std::span<const uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);
// "sha256:" followed by the hex digest, the form used as a pin.
std::string sha256_pin(std::string_view hex_digest);

}  // namespace brackwell
