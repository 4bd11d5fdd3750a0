#include "core/support/line_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/support/file_text.h"

namespace brackwell {
namespace {

constexpr size_t kBlockBytes = size_t{1} << 16;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

LineBlockReader::LineBlockReader(UniqueFd fd, const struct stat& info,
                                 std::optional<LinePieces> pieces)
    : fd_(std::move(fd)), stamp_(file_stamp_of(info)), pieces_(pieces) {
  // A piece holds more than its overlap, so that each starts judging where
  // the one before could judge no further.
  if (pieces_) pieces_->bytes = std::max<size_t>(pieces_->bytes, pieces_->overlap + 8);
}

std::optional<LineBlockReader> LineBlockReader::open(const std::filesystem::path& path,
                                                     std::optional<LinePieces> pieces) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return LineBlockReader(std::move(fd), info, pieces);
}

// One more read onto the end of the buffer; false at the end or on error.
bool LineBlockReader::fill() {
  const size_t held = buffer_.size();
  ssize_t got = 0;
  // Read straight into the grown buffer: zeroing a block first would cost
  // as much as reading it, for every file the scan opens.
  buffer_.resize_and_overwrite(held + kBlockBytes, [&](char* data, size_t) {
    do {
      got = ::read(fd_.get(), data + held, kBlockBytes);
    } while (got < 0 && errno == EINTR);
    return held + static_cast<size_t>(std::max<ssize_t>(got, 0));
  });
  if (got <= 0) {
    if (got < 0) failed_ = true;
    at_end_ = true;
    return false;
  }
  return true;
}

// Where a piece of the long line held from the buffer's start ends: the
// piece's size past its repeated bytes, moved back to before a byte that
// begins a character. Four continuation bytes in a row are invalid however
// they are cut.
size_t LineBlockReader::cut_point() const {
  const size_t end = repeated_ + pieces_->bytes;
  for (size_t at = end; at + 4 > end && at > repeated_ + 1; --at)
    if (!is_continuation_byte(buffer_[at])) return at;
  return end;
}

bool LineBlockReader::next(std::string_view& block) {
  if (cut_) {
    // The line goes on: its last `overlap` bytes given are given again.
    const size_t keep = std::min(pieces_->overlap, taken_);
    buffer_.erase(0, taken_ - keep);
    repeated_ = keep;
  } else {
    buffer_.erase(0, taken_);
    repeated_ = 0;
  }
  taken_ = 0;
  cut_ = false;
  size_t searched = repeated_;
  for (;;) {
    // Only what the last read added is looked at, so a long line costs its
    // length once.
    const size_t found = std::string_view(buffer_).substr(searched).rfind('\n');
    if (pieces_ && buffer_.size() > repeated_ + pieces_->bytes &&
        std::string_view(buffer_).substr(repeated_, pieces_->bytes + 1).find('\n') ==
            std::string_view::npos) {
      taken_ = cut_point();
      cut_ = true;
      block = std::string_view(buffer_).substr(0, taken_);
      return true;
    }
    if (found != std::string_view::npos) {
      taken_ = searched + found + 1;
      block = std::string_view(buffer_).substr(0, taken_);
      return true;
    }
    searched = buffer_.size();
    if (at_end_ || !fill()) {
      if (failed_ || buffer_.size() == repeated_) return false;
      taken_ = buffer_.size();
      block = buffer_;
      return true;
    }
  }
}

std::optional<std::string> LineBlockReader::read_whole() {
  buffer_.clear();
  taken_ = 0;
  repeated_ = 0;
  cut_ = false;
  at_end_ = true;
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return std::nullopt;
  std::string whole;
  if (read_regular_fd_to_end(fd_.get(), stamp_.size, whole) != 0) return std::nullopt;
  return whole;
}

}  // namespace brackwell
