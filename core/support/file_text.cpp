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

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// Reads to the end; the reason of a failed read.
std::expected<std::string, std::string> read_to_end(int fd, std::string text) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

std::expected<std::string, std::string> read_utf8_to_end(int fd, std::string text) {
  auto read = read_to_end(fd, std::move(text));
  if (read && !is_valid_utf8(*read)) return std::unexpected(std::string(kNotUtf8));
  return read;
}

std::expected<std::string, std::string> read_open_file_bytes(const UniqueFd& fd) {
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  return read_to_end(fd.get(), std::move(text));
}

std::expected<std::string, std::string> read_open_file(const UniqueFd& fd) {
  auto text = read_open_file_bytes(fd);
  if (text && !is_valid_utf8(*text)) return std::unexpected(std::string(kNotUtf8));
  return text;
}

Result<std::string> with_path(const std::filesystem::path& path,
                              std::expected<std::string, std::string> text) {
  if (!text) return fail(read_failure(path, text.error()));
  return std::move(*text);
}

UniqueFd open_for_reading(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) return fail(read_failure(path, std::strerror(errno)));
  return with_path(path, read_open_file(fd));
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) return fail(read_failure(path, std::strerror(errno)));
  return with_path(path, read_open_file_bytes(fd));
}

Result<std::optional<std::string>> read_utf8_file_if_exists(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(read_failure(path, std::strerror(errno)));
  }
  auto text = with_path(path, read_open_file(fd));
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

std::expected<std::string, std::string> read_utf8_file_text(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) return std::unexpected(std::string(std::strerror(errno)));
  return read_open_file(fd);
}

std::expected<std::string, std::string> read_utf8_stdin() {
  return read_utf8_to_end(STDIN_FILENO, {});
}

}  // namespace brackwell
