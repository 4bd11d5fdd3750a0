/*
 * Feeds a frame's entries into one running SHA-256 in map order, so two frames with equal keys,
 * kinds and values share a digest whatever order they were filled in.
 */
#include "core/attest/frame_digest.h"

#include <array>

#include "core/support/hash.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace {

// The length is given because the literal ends in a NUL, its eighteenth byte; built from the
// pointer alone, the view would stop at seventeen.
constexpr std::string_view kFrameHeader{"brackwell/frame/1\0", 18};

char frame_tag(FrameEntryKind kind) {
  switch (kind) {
    case FrameEntryKind::Text:
      return 't';
    case FrameEntryKind::Binary:
      return 'b';
    case FrameEntryKind::Link:
      return 'l';
    case FrameEntryKind::Directory:
      return 'd';
  }
  return 't';
}

// Hashes the size as eight bytes, most significant first, then the bytes: a size of 258 goes in as
// six zeros, 1, 2. Without it the pairs ab, c and a, bc would feed the same bytes.
void update_length_prefixed(Sha256& hasher, std::string_view bytes) {
  std::array<uint8_t, 8> length{};
  uint64_t n = bytes.size();
  for (int i = 7; i >= 0; --i, n >>= 8) length[static_cast<size_t>(i)] = uint8_t(n & 0xff);
  hasher.update(length);
  hasher.update(bytes);
}

}  // namespace

void insert_frame_entry(FrameMap& frame, std::string key, std::string_view bytes) {
  if (frame.contains(key)) return;
  FrameEntry entry = is_valid_utf8(bytes) ? FrameEntry{FrameEntryKind::Text, normalize_text(bytes)}
                                          : FrameEntry{FrameEntryKind::Binary, std::string(bytes)};
  frame.emplace(std::move(key), std::move(entry));
}

std::string compute_frame_digest(const FrameMap& frame) {
  Sha256 hasher;
  hasher.update(kFrameHeader);
  for (const auto& [key, entry] : frame) {
    const char tag = frame_tag(entry.kind);
    hasher.update(std::string_view(&tag, 1));
    update_length_prefixed(hasher, key);
    update_length_prefixed(hasher, entry.value);
  }
  return hasher.finish_hex();
}

}  // namespace brackwell
