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

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fail(read_failure(path, std::strerror(errno)));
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
  if (!is_valid_utf8(text)) return fail(read_failure(path, "stream did not contain valid UTF-8"));
  return text;
}

}  // namespace brackwell
