#include "core/git/scratch_dir.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace brackwell {
namespace fs = std::filesystem;

namespace {

uint64_t nanos_since_epoch() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return nanos < 0 ? 0 : static_cast<uint64_t>(nanos);
}

CommandError create_error(const fs::path& path, int error) {
  return CommandError::io(fmt::format("create {}: {}", path.string(), std::strerror(error)));
}

// Empties the directory open at dir_fd; every entry is reached through its
// parent's descriptor, so a link swapped in mid-way is unlinked, not entered.
bool remove_entries(int dir_fd) {
  int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) return false;
  DIR* dir = ::fdopendir(listing_fd);
  if (!dir) {
    ::close(listing_fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  bool all = true;
  for (const std::string& name : names) {
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) {
      all = all && errno == ENOENT;
      continue;
    }
    int sub = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      all = false;
      continue;
    }
    bool emptied = remove_entries(sub);
    ::close(sub);
    all = emptied && ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0 && all;
  }
  return all;
}

}  // namespace

bool remove_tree(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool emptied = remove_entries(fd);
  ::close(fd);
  return emptied && ::rmdir(path.c_str()) == 0;
}

ScratchDir::ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) remove_tree(path_);
}

Result<fs::path> ScratchDir::make_subdir(std::string_view name) const {
  fs::path sub = path_ / name;
  if (::mkdir(sub.c_str(), 0700) != 0) return fail(create_error(sub, errno));
  return sub;
}

Result<ScratchDir> create_scratch_dir(const ScratchDirRequest& request) {
  const fs::path parent = request.parent ? *request.parent : system_temp_dir();
  uint64_t clock = request.clock ? *request.clock : nanos_since_epoch();
  long pid = static_cast<long>(::getpid());
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path path =
        parent / fmt::format("brackwell-{}-{}-{}-{}", request.word, pid, clock, attempt);
    if (::mkdir(path.c_str(), 0700) == 0) return ScratchDir(std::move(path));
    if (request.retry == ScratchRetry::OnCollision && errno != EEXIST)
      return fail(create_error(path, errno));
  }
  return fail(CommandError::io(request.exhausted));
}

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

}  // namespace brackwell
