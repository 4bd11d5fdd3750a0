#pragma once
// What a file looked like when it was read: a later look that differs in any
// member means it was changed, or replaced, since.

#include <sys/stat.h>

#include <cstdint>

namespace brackwell {

struct FileStamp {
  uint64_t size = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  int64_t mtime_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

inline FileStamp file_stamp_of(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_size), static_cast<uint64_t>(info.st_ino),
          static_cast<uint64_t>(info.st_dev),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace brackwell
