#include "core/support/line_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/support/file_text.h"

namespace brackwell {
namespace {

constexpr size_t kBlockBytes = size_t{1} << 16;

}  // namespace

LineBlockReader::LineBlockReader(UniqueFd fd, const struct stat& info)
    : fd_(std::move(fd)), stamp_(file_stamp_of(info)) {}

std::optional<LineBlockReader> LineBlockReader::open(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return LineBlockReader(std::move(fd), info);
}

// One more read onto the end of the buffer; false at the end or on error.
bool LineBlockReader::fill() {
  const size_t held = buffer_.size();
  buffer_.resize(held + kBlockBytes);
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer_.data() + held, kBlockBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      buffer_.resize(held);
      if (got < 0) failed_ = true;
      at_end_ = true;
      return false;
    }
    buffer_.resize(held + static_cast<size_t>(got));
    return true;
  }
}

bool LineBlockReader::next(std::string_view& block) {
  buffer_.erase(0, taken_);
  taken_ = 0;
  size_t searched = 0;
  for (;;) {
    // Only what the last read added is looked at, so a long line costs its
    // length once.
    const size_t found = std::string_view(buffer_).substr(searched).rfind('\n');
    if (found != std::string_view::npos) {
      taken_ = searched + found + 1;
      block = std::string_view(buffer_).substr(0, taken_);
      return true;
    }
    searched = buffer_.size();
    if (at_end_ || !fill()) {
      if (failed_ || buffer_.empty()) return false;
      taken_ = buffer_.size();
      block = buffer_;
      return true;
    }
  }
}

std::optional<std::string> LineBlockReader::read_whole() {
  buffer_.clear();
  taken_ = 0;
  at_end_ = true;
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return std::nullopt;
  std::string whole;
  if (read_regular_fd_to_end(fd_.get(), stamp_.size, whole) != 0) return std::nullopt;
  return whole;
}

}  // namespace brackwell
