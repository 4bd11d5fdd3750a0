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

Result<std::string> read_open_file_bytes(const std::filesystem::path& path, const UniqueFd& fd) {
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return fail(read_failure(path, std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return fail(read_failure(path, "not a regular file"));
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(read_failure(path, std::strerror(errno)));
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

Result<std::string> read_open_file(const std::filesystem::path& path, const UniqueFd& fd) {
  auto text = read_open_file_bytes(path, fd);
  if (text && !is_valid_utf8(*text))
    return fail(read_failure(path, "stream did not contain valid UTF-8"));
  return text;
}

UniqueFd open_for_reading(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) return fail(read_failure(path, std::strerror(errno)));
  return read_open_file(path, fd);
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) return fail(read_failure(path, std::strerror(errno)));
  return read_open_file_bytes(path, fd);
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

}  // namespace brackwell
