#pragma once
// Reading a file a block of whole lines at a time, so that a caller that
// looks for something line by line holds one block and one line, never the
// whole file, and can still take the whole file when it finds what it
// looks for.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/file_stamp.h"
#include "core/support/unique_fd.h"

namespace brackwell {

class LineBlockReader {
 public:
  // A regular file, never through a link at the path itself (opened
  // non-blocking, so that a FIFO in its place cannot hang the run); nothing
  // when it cannot be opened or is no regular file.
  static std::optional<LineBlockReader> open(const std::filesystem::path& path);

  const FileStamp& stamp() const { return stamp_; }

  // The next block: whole lines, each with its '\n', and at the end of the
  // file the last line without one. A line longer than a block is given
  // whole. False at the end or after a read error (failed() then says so).
  bool next(std::string_view& block);
  bool failed() const { return failed_; }

  // The whole file from its first byte, read again through the same open
  // file; nothing on a read error.
  std::optional<std::string> read_whole();

 private:
  LineBlockReader(UniqueFd fd, const struct stat& info);
  bool fill();

  UniqueFd fd_;
  FileStamp stamp_;
  std::string buffer_;
  size_t taken_ = 0;  // the bytes of buffer_ already given out
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace brackwell
