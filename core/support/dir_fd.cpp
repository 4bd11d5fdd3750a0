#include "core/support/dir_fd.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace brackwell {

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

int replace_file_at(int dir_fd, const std::string& name, std::string_view bytes,
                    std::optional<mode_t> mode) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  UniqueFd out;
  for (int attempt = 0; attempt < 100 && !out; ++attempt) {
    temp = fmt::format(".brackwell-{}-{}.tmp", ::getpid(), counter++);
    out = UniqueFd(
        ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out && errno != EEXIST) return errno;
  }
  if (!out) return EEXIST;
  int error = write_all_fd(out.get(), bytes);
  if (error == 0 && mode && ::fchmod(out.get(), *mode) != 0) error = errno;
  if (::close(out.release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) error = errno;
  if (error != 0) ::unlinkat(dir_fd, temp.c_str(), 0);
  return error;
}

}  // namespace brackwell
