#pragma once
// The digest over a set of named entries of mixed kinds (text, bytes, links,
// directories): one SHA-256 over a versioned header and, per entry in key
// order, a tag byte and the length-prefixed name and value.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace brackwell {

enum class FrameEntryKind : uint8_t { Text, Binary, Link, Directory };

struct FrameEntry {
  FrameEntryKind kind = FrameEntryKind::Text;
  std::string value;  // empty for a directory
};

// Keys bytewise; the first insertion of a key wins.
using FrameMap = std::map<std::string, FrameEntry>;

// A text entry when the bytes are UTF-8 (normalised), a binary one otherwise;
// nothing when the key is present.
void insert_frame_entry(FrameMap& frame, std::string key, std::string_view bytes);

// 64 lowercase hex digits.
std::string compute_frame_digest(const FrameMap& frame);

}  // namespace brackwell
