#include "core/support/dir_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/interrupt_cleanup.h"

namespace brackwell {
namespace {

constexpr std::string_view kTempPrefix = ".brackwell-";
constexpr std::string_view kTempSuffix = ".tmp";

// A decimal number as fmt writes one: digits only, no leading zero.
template <class T>
std::optional<T> read_decimal(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0') ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool runs(pid_t pid) {
  return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

void remove_if_maker_gone(int dir_fd, const std::string& name, pid_t maker) {
  UniqueFd fd(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat held;
  if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  // The lock says no writer holds the file (whatever its pid has become
  // since, in this namespace or another); the pid covers the moment between
  // making the file and locking it.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || runs(maker)) return;
  // Another sweep may have removed this file and a new one taken its name;
  // while the lock is held, nothing else removes the one the name holds.
  struct stat named;
  if (::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    return;
  ::unlinkat(dir_fd, name.c_str(), 0);
}

}  // namespace

std::string temp_file_name(pid_t pid, unsigned n) {
  return fmt::format("{}{}-{}{}", kTempPrefix, pid, n, kTempSuffix);
}

std::optional<pid_t> temp_file_maker(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return std::nullopt;
  name.remove_prefix(kTempPrefix.size());
  name.remove_suffix(kTempSuffix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::optional<pid_t> pid = read_decimal<pid_t>(name.substr(0, dash));
  if (!pid || *pid <= 0 || !read_decimal<unsigned>(name.substr(dash + 1))) return std::nullopt;
  return pid;
}

std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

UniqueFd open_dir_nofollow(int parent_fd, const char* name) {
  return UniqueFd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

DirChain open_dir_chain(int base_fd, std::span<const std::string> components, bool create) {
  DirChain chain;
  chain.fd = UniqueFd(::fcntl(base_fd, F_DUPFD_CLOEXEC, 0));
  if (!chain.fd) {
    chain.error = errno;
    return chain;
  }
  for (const std::string& part : components) {
    UniqueFd next = open_dir_nofollow(chain.fd.get(), part.c_str());
    if (!next && errno == ENOENT && create) {
      if (::mkdirat(chain.fd.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
        chain.error = errno;
        chain.creating = true;
        chain.fd.reset();
        return chain;
      }
      next = open_dir_nofollow(chain.fd.get(), part.c_str());
    }
    if (!next) {
      chain.error = errno;
      chain.fd.reset();
      return chain;
    }
    chain.fd = std::move(next);
    ++chain.opened;
  }
  return chain;
}

int write_all_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Straight from the descriptor into one buffer a thread keeps: a directory
// stream would take a status, flags and a buffer of its own each time, and
// the walks list every directory of a repository.
bool read_dir_names(int dir_fd, const std::function<void(std::string_view, unsigned char)>& take) {
  // Made on a thread's first listing, so that a thread that lists nothing
  // never touches its pages.
  constexpr size_t kBuffer = 32768;
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
  bool read = false;
  for (;;) {
    const ssize_t got = ::getdents64(dir_fd, buffer.get(), kBuffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return read;
    read = true;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") take(name, entry->d_type);
    }
  }
}

// The descriptor's offset is shared with its caller's, so it is set to the
// start for the listing.
std::optional<std::vector<std::string>> list_names_at(int dir_fd) {
  if (::lseek(dir_fd, 0, SEEK_SET) < 0) return std::nullopt;
  std::vector<std::string> names;
  if (!read_dir_names(dir_fd,
                      [&](std::string_view name, unsigned char) { names.emplace_back(name); }))
    return std::nullopt;
  return names;
}

void remove_dead_temp_files(int dir_fd) {
  remove_dead_temp_files(dir_fd, list_names_at(dir_fd).value_or(std::vector<std::string>{}));
}

void remove_dead_temp_files(int dir_fd, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (auto maker = temp_file_maker(name)) remove_if_maker_gone(dir_fd, name, *maker);
}

int replace_file_at(int dir_fd, const std::string& name, std::string_view bytes,
                    std::optional<mode_t> mode) {
  return replace_file_with(
      dir_fd, name, [&](int fd) { return write_all_fd(fd, bytes); }, mode);
}

int replace_file_with(int dir_fd, const std::string& name, const std::function<int(int fd)>& write,
                      std::optional<mode_t> mode) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  UniqueFd out;
  for (int attempt = 0; attempt < 100 && !out; ++attempt) {
    temp = temp_file_name(::getpid(), counter++);
    // A signal's cleanup finds the file registered or not yet made.
    InterruptHold hold;
    out = UniqueFd(
        ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out && errno != EEXIST) return errno;
    if (out) register_temp_file(dir_fd, temp);
  }
  if (!out) return EEXIST;
  // Held through a second descriptor until the rename, so that the first can
  // be closed (and its error seen) before the file takes its name. A file
  // system without locks leaves the pid alone to tell that this run lives.
  UniqueFd lock(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
  if (lock) {
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  int error = write(out.get());
  if (error == 0 && mode && ::fchmod(out.get(), *mode) != 0) error = errno;
  if (::close(out.release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) error = errno;
  if (error != 0) ::unlinkat(dir_fd, temp.c_str(), 0);
  unregister_temp_file(dir_fd, temp);
  return error;
}

}  // namespace brackwell
