/*
 * Collects tagged entries in a sorted map and hashes them into one digest. The insert functions
 * fill the map, the first entry under a key winning; compute_frame_digest then walks it in key
 * order, so the order of insertion changes the result only where keys repeat. read_file_for_digest
 * fetches a file's bytes, wording a failure with what they were wanted for.
 */
#include "core/support/frame_digest.h"

#include <array>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace {

void update_length(Sha256& hasher, uint64_t length) {
  std::array<uint8_t, 8> bytes;
  // Most significant byte first, whatever the host's byte order: 258 gives six zero bytes, then 1
  // and 2.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(length >> (8 * (bytes.size() - 1 - i)));
  hasher.update(bytes);
}

}  // namespace

void insert_frame_entry(FrameMap& frame, std::string key, std::string bytes) {
  // Checked first so that a repeated key costs no UTF-8 scan or normalising.
  if (frame.contains(key)) return;
  if (is_valid_utf8(bytes)) {
    // Most text needs no normalising, and is then kept without a copy.
    if (bytes.find('\r') != std::string::npos || bytes.starts_with("\xEF\xBB\xBF"))
      bytes = normalize_text(bytes);
    frame.emplace(std::move(key), FrameEntry{FrameTag::Text, std::move(bytes)});
  } else {
    frame.emplace(std::move(key), FrameEntry{FrameTag::Binary, std::move(bytes)});
  }
}

void insert_frame_value(FrameMap& frame, std::string key, FrameTag tag, std::string value) {
  frame.try_emplace(std::move(key), FrameEntry{tag, std::move(value)});
}

std::string compute_frame_digest(const FrameMap& frame) {
  Sha256 hasher;
  hasher.update(kFrameHeader);
  hasher.update(std::string_view("\0", 1));
  for (const auto& [key, entry] : frame) {
    const char tag = static_cast<char>(entry.tag);
    hasher.update(std::string_view(&tag, 1));
    // The lengths keep neighbouring strings apart: key "ab" with value "c" and key "a" with value
    // "bc" would otherwise feed the same bytes.
    update_length(hasher, key.size());
    hasher.update(key);
    update_length(hasher, entry.value.size());
    hasher.update(entry.value);
  }
  return hasher.finish_hex();
}

Result<std::string> read_file_for_digest(const std::filesystem::path& path,
                                         std::string_view description) {
  std::string bytes;
  if (auto read = read_file_bytes_text(path, bytes); !read) {
    return fail(CommandError::io(
        fmt::format("read {} for {}: {}", path.string(), description, read.error())));
  }
  return bytes;
}

}  // namespace brackwell
