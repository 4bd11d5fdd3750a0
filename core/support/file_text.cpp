/*
 * Loads files and standard input into strings, in variants that differ in whether they demand
 * UTF-8, accept only regular files, or stop at a bound. The file readers open a descriptor, check
 * the type through it, read to the end and, where UTF-8 is wanted, validate last. Nearly all
 * reading goes through read_fd_to_end, with the file's size as a hint. Inner helpers report a
 * failure as a bare reason, and the functions that return a Result add the path to it.
 */
#include "core/support/file_text.h"

#include <algorithm>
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
std::expected<std::string, std::string> read_to_end(int fd, size_t size_hint) {
  std::string text;
  if (int error = read_fd_to_end(fd, size_hint, text); error != 0)
    return std::unexpected(std::string(std::strerror(error)));
  return text;
}

// A read error passes through unchanged; only text that arrived is checked.
std::expected<std::string, std::string> utf8_only(std::expected<std::string, std::string> text) {
  if (text && !is_valid_utf8(*text)) return std::unexpected(std::string(kNotUtf8));
  return text;
}

std::expected<std::string, std::string> read_regular_file(const UniqueFd& fd,
                                                          const struct stat& info) {
  return read_to_end(fd.get(), static_cast<size_t>(info.st_size));
}

std::expected<std::string, std::string> read_open_file_bytes(const UniqueFd& fd) {
  struct stat info;
  // The status comes from the open descriptor, not the path, so the file checked is the file read
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  return read_regular_file(fd, info);
}

std::expected<std::string, std::string> read_open_file(const UniqueFd& fd) {
  return utf8_only(read_open_file_bytes(fd));
}

Result<std::string> with_path(const std::filesystem::path& path,
                              std::expected<std::string, std::string> text) {
  if (!text) return fail(read_failure(path, text.error()));
  return std::move(*text);
}

UniqueFd open_for_reading(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the callers' type check
  // then turns it away. O_NOCTTY keeps a terminal from becoming the controlling one.
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

}  // namespace

// Straight into the string, which is not cleared first; the size is only a
// hint, so a file that grows while it is read is read to its end.
int read_fd_to_end(int fd, size_t size_hint, std::string& out, size_t max_bytes) {
  // One byte beyond the bound may be read, so that a caller can tell input of exactly max_bytes
  // from longer input. The largest size_t means no bound, and adding 1 to it would wrap to 0.
  const size_t limit = max_bytes == std::numeric_limits<size_t>::max() ? max_bytes : max_bytes + 1;
  // The spare byte lets the end be found without growing: a hint of 100 gives room for 101, the
  // first read returns 100 and the next returns 0.
  size_t capacity = std::min(size_hint, limit - 1) + 1;
  size_t got = 0;
  bool at_end = false;
  int error = 0;
  out.clear();
  while (!at_end && error == 0 && got < limit) {
    // The operation may be handed more room than was asked for; the bound
    // is on what was asked.
    const size_t want = capacity;
    // Growing keeps the bytes already read, and returning got makes that the string's length, so
    // after an error out holds what came before it.
    out.resize_and_overwrite(want, [&](char* data, size_t size) {
      const size_t end = std::min(size, want);
      while (got < end) {
        ssize_t n = ::read(fd, data + got, end - got);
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
    // Doubles without overflow and never passes the limit: with a limit of 1001, a capacity of 600
    // goes straight to 1001.
    capacity = capacity > limit / 2 ? limit : capacity * 2;
  }
  return error;
}

// Tries to finish in one system call by asking for one byte more than the expected size. Exactly
// size bytes back are taken as the whole file, which saves the read that would return 0.
int read_regular_fd_to_end(int fd, size_t size, std::string& out) {
  // Here size + 1 would wrap to 0.
  if (size == std::numeric_limits<size_t>::max()) return read_fd_to_end(fd, size, out);
  ssize_t n = -1;
  int error = 0;
  out.resize_and_overwrite(size + 1, [&](char* data, size_t) {
    do {
      n = ::read(fd, data, size + 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) error = errno;
    return n < 0 ? size_t{0} : static_cast<size_t>(n);
  });
  if (error != 0 || out.size() == size) return error;
  // A second string is needed because read_fd_to_end clears the one it fills. With an expected
  // size of 10, 11 bytes mean the file has grown, 4 mean more may follow, and 0 means the end was
  // already met.
  std::string rest;
  if (out.size() > size) {
    error = read_fd_to_end(fd, size, rest);
  } else if (n > 0) {
    error = read_fd_to_end(fd, 0, rest);
  }
  out += rest;
  return error;
}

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

Result<std::string> read_unlinked_file_bytes(const std::filesystem::path& path) {
  // A link as the last component fails the open; links in the directories above it are still
  // followed.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd) return fail(read_failure(path, std::strerror(errno)));
  return with_path(path, read_open_file_bytes(fd));
}

Result<std::optional<std::string>> read_utf8_file_if_exists(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) {
    // ENOENT also covers a missing parent directory and a dangling link, so these count as absent
    // too.
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(read_failure(path, std::strerror(errno)));
  }
  auto text = with_path(path, read_open_file(fd));
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// What cannot be opened is looked at only then, to tell a regular file that
// fails from anything else.
Result<bool> read_utf8_file_if_regular(const std::filesystem::path& path, std::string& out) {
  UniqueFd fd = open_for_reading(path);
  struct stat info;
  if (!fd) {
    // Saved first, because the stat below may overwrite errno.
    const int error = errno;
    // A missing path or another kind of file is a plain false, while a regular file that cannot be
    // opened, for want of permission say, is an error.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return fail(read_failure(path, std::strerror(error)));
  }
  if (::fstat(fd.get(), &info) != 0) return fail(read_failure(path, std::strerror(errno)));
  // A false result leaves out untouched, whereas a failed read or UTF-8 check leaves the bytes
  // read in it.
  if (!S_ISREG(info.st_mode)) return false;
  if (int error = read_regular_fd_to_end(fd.get(), static_cast<size_t>(info.st_size), out);
      error != 0)
    return fail(read_failure(path, std::strerror(error)));
  if (!is_valid_utf8(out)) return fail(read_failure(path, kNotUtf8));
  return true;
}

Result<std::optional<std::string>> read_utf8_file_if_regular(const std::filesystem::path& path) {
  std::string text;
  auto read = read_utf8_file_if_regular(path, text);
  if (!read) return fail(std::move(read.error()));
  if (!*read) return std::optional<std::string>();
  return std::optional<std::string>(std::move(text));
}

// Gives the reason without the path, so the caller has to name the file itself.
std::expected<std::string, std::string> read_utf8_file_text(const std::filesystem::path& path) {
  UniqueFd fd = open_for_reading(path);
  if (!fd) return std::unexpected(std::string(std::strerror(errno)));
  return read_open_file(fd);
}

namespace {

BoundedText checked_within(std::string text, bool within, std::optional<uint64_t> size) {
  // Taken before the move below, after which the string's size is unspecified.
  const uint64_t held = text.size();
  if (!within) return BoundedText{std::nullopt, size ? *size : held};
  return BoundedText{std::move(text), held};
}

std::expected<BoundedText, std::string> utf8_within(std::expected<bool, std::string> within,
                                                    std::string text) {
  if (!within) return std::unexpected(std::move(within.error()));
  // Text over the bound may be cut in the middle of a character and is dropped anyway, so only
  // text within it is validated.
  if (*within && !is_valid_utf8(text)) return std::unexpected(std::string(kNotUtf8));
  return checked_within(std::move(text), *within, std::nullopt);
}

// Reads past the bound by one byte at most; a small bound is held in one
// allocation from the start, so that a secret is never copied as it grows.
std::expected<bool, std::string> read_within(int fd, uint64_t size_hint, uint64_t max_bytes,
                                             std::string& out) {
  // Kept one below the largest size_t, which read_fd_to_end would take as no bound at all.
  const uint64_t bound = std::min<uint64_t>(max_bytes, std::numeric_limits<size_t>::max() - 1);
  // A hint of 0 means the size is unknown. A bound of 1000 then gets its 1001 bytes at once, while
  // a large bound starts with 65537 and grows.
  const uint64_t hint = size_hint > 0 ? size_hint : std::min<uint64_t>(bound, 65536);
  if (int error = read_fd_to_end(fd, static_cast<size_t>(hint), out, static_cast<size_t>(bound));
      error != 0)
    return std::unexpected(std::string(std::strerror(error)));
  // With a bound of 100, a 101st byte gives false, and out still holds all 101.
  return out.size() <= bound;
}

}  // namespace

std::expected<bool, std::string> read_bounded_fd(int fd, uint64_t max_bytes, std::string& out) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // Only directories are refused, so pipes and terminals can be read.
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  uint64_t hint = 0;
  if (S_ISREG(info.st_mode)) {
    const auto size = static_cast<uint64_t>(info.st_size);
    // A file known to be too large is answered without reading; one that grows after this check is
    // still caught by read_within.
    if (size > max_bytes) {
      out.clear();
      return false;
    }
    // An empty regular file may still be one the kernel makes as it is read (/proc).
    hint = size;
  }
  return read_within(fd, hint, max_bytes, out);
}

std::expected<bool, std::string> read_bounded_input(const std::filesystem::path& path,
                                                    uint64_t max_bytes, std::string& out) {
  // Without O_NONBLOCK, opening a FIFO waits for its writer and reads wait for data instead of
  // failing with EAGAIN.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(std::string(std::strerror(errno)));
  return read_bounded_fd(fd.get(), max_bytes, out);
}

std::expected<BoundedText, std::string> read_utf8_file_text_within(
    const std::filesystem::path& path, uint64_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(std::string(std::strerror(errno)));
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // A regular file over the bound answers its own size, unread.
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > max_bytes)
    return checked_within({}, false, static_cast<uint64_t>(info.st_size));
  std::string text;
  auto within = read_bounded_fd(fd.get(), max_bytes, text);
  return utf8_within(std::move(within), std::move(text));
}

std::expected<void, std::string> read_file_bytes_text(const std::filesystem::path& path,
                                                      std::string& out) {
  UniqueFd fd = open_for_reading(path);
  struct stat info;
  // The test stops at the first failure, so errno belongs to whichever call failed.
  if (!fd || ::fstat(fd.get(), &info) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (int error = read_fd_to_end(fd.get(), static_cast<size_t>(info.st_size), out); error != 0)
    return std::unexpected(std::string(std::strerror(error)));
  return {};
}

std::expected<std::string, std::string> read_utf8_stdin() {
  // With no size to go by, the hint of 0 starts at one byte of room and doubles from there.
  return utf8_only(read_to_end(STDIN_FILENO, 0));
}

std::expected<BoundedText, std::string> read_utf8_stdin_within(uint64_t max_bytes) {
  std::string text;
  auto within = read_bounded_fd(STDIN_FILENO, max_bytes, text);
  return utf8_within(std::move(within), std::move(text));
}

}  // namespace brackwell
