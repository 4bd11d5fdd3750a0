#pragma once
// Listing one directory with each entry's own type, links not followed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brackwell {

enum class EntryType : uint8_t { Link, Directory, Other };

struct DirEntry {
  std::string name;  // raw bytes, as the file system holds them
  EntryType type = EntryType::Other;
};

// The entries of a directory but "." and "..", sorted bytewise by name, so
// that every walk over them is deterministic. An entry whose type cannot be
// read is left out; a directory that cannot be listed gives nothing.
std::vector<DirEntry> read_dir_entries(const std::string& dir);
// The same, but nothing when the directory cannot be listed, so that a
// caller can tell an empty directory from an unreadable one.
std::optional<std::vector<DirEntry>> try_read_dir_entries(const std::string& dir);

// The path names a regular file once links are followed.
bool names_regular_file(const std::string& path);

}  // namespace brackwell
