#pragma once
// Reading a file a block of whole lines at a time, so that a caller that
// looks for something line by line holds one block and one line, never the
// whole file, and can still take the whole file when it finds what it
// looks for. A caller that can judge a line in pieces asks for them, and
// then holds a bounded piece even of a line hundreds of megabytes long.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/file_stamp.h"
#include "core/support/unique_fd.h"

namespace brackwell {

// How a line that does not end within `bytes` of where a block starts is
// given: in pieces of about `bytes` new bytes, each but the first starting
// with the last `overlap` bytes of the one before, so that whatever is at
// most `overlap` long lies whole in one piece. A piece ends before a byte
// that begins a UTF-8 character (or that could begin none: the text is then
// invalid on both sides of the cut). `bytes` is at least `overlap` and 8
// more. No block then holds much more than `bytes` and one read.
struct LinePieces {
  static constexpr size_t kDefaultBytes = size_t{1} << 20;
  size_t overlap = 0;
  size_t bytes = kDefaultBytes;
};

class LineBlockReader {
 public:
  // A regular file, never through a link at the path itself (opened
  // non-blocking, so that a FIFO in its place cannot hang the run); nothing
  // when it cannot be opened or is no regular file. Without `pieces`, a
  // line is always given whole.
  static std::optional<LineBlockReader> open(const std::filesystem::path& path,
                                             std::optional<LinePieces> pieces = std::nullopt);

  const FileStamp& stamp() const { return stamp_; }

  // The next block: whole lines, each with its '\n', and at the end of the
  // file the last line without one. A line longer than a block is given
  // whole, or in pieces when they were asked for. False at the end or after
  // a read error (failed() then says so).
  bool next(std::string_view& block);
  bool failed() const { return failed_; }
  // The bytes at the start of the last block that the block before gave
  // too (the overlap of a line given in pieces), and whether the last block
  // ends inside a line. A check of each byte once looks past the first.
  size_t repeated() const { return repeated_; }
  bool cut() const { return cut_; }

  // The whole file from its first byte, read again through the same open
  // file; nothing on a read error.
  std::optional<std::string> read_whole();

 private:
  LineBlockReader(UniqueFd fd, const struct stat& info, std::optional<LinePieces> pieces);
  bool fill();
  size_t cut_point() const;

  UniqueFd fd_;
  FileStamp stamp_;
  std::string buffer_;
  size_t taken_ = 0;  // the bytes of buffer_ already given out
  std::optional<LinePieces> pieces_;
  size_t repeated_ = 0;
  bool cut_ = false;
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace brackwell
