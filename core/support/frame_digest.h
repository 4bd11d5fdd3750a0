#pragma once
// The frame digest: one SHA-256 over a set of named entries of mixed kinds
// (text and other files, links, empty directories), behind the domain header
// "brackwell/frame/1" and a zero byte, each entry in bytewise key order as a
// tag byte, the key's and the value's lengths as big-endian 64-bit numbers,
// and the two byte strings themselves.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

inline constexpr std::string_view kFrameHeader = "brackwell/frame/1";

enum class FrameTag : char { Text = 't', Binary = 'b', Link = 'l', Directory = 'd' };

struct FrameEntry {
  FrameTag tag = FrameTag::Text;
  std::string value;
  bool operator==(const FrameEntry&) const = default;
};

// Keys ordered by their bytes (std::string compares as unsigned bytes).
using FrameMap = std::map<std::string, FrameEntry>;

// A file's bytes: Text, normalised, when they are UTF-8, else Binary as they
// are. An entry already under the key stays and the new one is dropped.
void insert_frame_entry(FrameMap& frame, std::string key, std::string bytes);
// Any entry as given, the first under a key kept.
void insert_frame_value(FrameMap& frame, std::string key, FrameTag tag, std::string value);

// 64 lowercase hex digits; an empty map hashes the header alone.
std::string compute_frame_digest(const FrameMap& frame);

// The whole file, links followed; io error "read {path} for {what}: {reason}".
Result<std::string> read_file_for_digest(const std::filesystem::path& path,
                                         std::string_view description);

}  // namespace brackwell
