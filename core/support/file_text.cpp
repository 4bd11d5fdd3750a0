#include "core/support/file_text.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/text.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace {

CommandError read_failure(const std::filesystem::path& path, std::string_view reason) {
  return CommandError::io(fmt::format("read {}: {}", path.string(), reason));
}

Result<std::string> read_regular_file(const std::filesystem::path& path, const UniqueFd& fd,
                                      const struct stat& info) {
  std::string text;
  if (int error = read_fd_to_end(fd.get(), static_cast<size_t>(info.st_size), text); error != 0)
    return fail(read_failure(path, std::strerror(error)));
  if (!is_valid_utf8(text)) return fail(read_failure(path, "stream did not contain valid UTF-8"));
  return text;
}

Result<std::string> read_open_file(const std::filesystem::path& path, const UniqueFd& fd) {
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return fail(read_failure(path, std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return fail(read_failure(path, "not a regular file"));
  return read_regular_file(path, fd, info);
}

UniqueFd open_for_reading(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

}  // namespace

// Straight into the string, which is not cleared first; the size is only a
// hint, so a file that grows while it is read is read to its end.
int read_fd_to_end(int fd, size_t size_hint, std::string& out) {
  size_t capacity = size_hint + 1;
  size_t got = 0;
  bool at_end = false;
  int error = 0;
  out.clear();
  while (!at_end && error == 0) {
    out.resize_and_overwrite(capacity, [&](char* data, size_t size) {
      while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n == 0) {
          at_end = true;
          break;
        }
        if (n < 0) {
          if (errno == EINTR) continue;
          error = errno;
          break;
        }
        got += static_cast<size_t>(n);
      }
      return got;
    });
    capacity *= 2;
  }
  return error;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) return fail(read_failure(path, std::strerror(errno)));
  return read_open_file(path, fd);
}

Result<std::optional<std::string>> read_utf8_file_if_exists(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(read_failure(path, std::strerror(errno)));
  }
  auto text = read_open_file(path, fd);
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// What cannot be opened is looked at only then, to tell a regular file that
// fails from anything else.
Result<std::optional<std::string>> read_utf8_file_if_regular(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  struct stat info;
  if (!fd) {
    const int error = errno;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return fail(read_failure(path, std::strerror(error)));
  }
  if (::fstat(fd.get(), &info) != 0) return fail(read_failure(path, std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  auto text = read_regular_file(path, fd, info);
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

}  // namespace brackwell
