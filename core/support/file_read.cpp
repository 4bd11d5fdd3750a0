/*
 * Reads a file into a string sized from its status, growing the string if more bytes arrive.
 */
#include "core/support/file_read.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/unique_fd.h"

namespace brackwell {

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  // errno is read when the lambda runs, so call it right after the failing system call.
  auto failure = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return failure();
  std::string bytes;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size));
  size_t filled = 0;
  for (;;) {
    // A read with no room returns 0 and would pass for the end. A 10000-byte file fills its
    // buffer, grows it to 20000, then meets the real end.
    if (filled == bytes.size()) bytes.resize(bytes.size() < 4096 ? 4096 : bytes.size() * 2);
    ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure();
    }
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace brackwell
