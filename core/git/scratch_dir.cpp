#include "core/git/scratch_dir.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/dir_fd.h"
#include "core/support/interrupt_cleanup.h"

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

constexpr const char* kLockName = ".lock";
constexpr std::string_view kScratchPrefix = "brackwell-";
constexpr int64_t kUnlockedAgeSeconds = 3600;

// Locked for as long as the descriptor is open; on a file system without
// flock the directory has no lock, and only its age tells it is dead.
UniqueFd lock_scratch_dir(const fs::path& dir) {
  UniqueFd fd(
      ::open((dir / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
  return fd;
}

// "{word}-{pid}-{clock}-{attempt}": a word, then three runs of digits.
bool is_scratch_name(std::string_view name) {
  if (!name.starts_with(kScratchPrefix)) return false;
  name.remove_prefix(kScratchPrefix.size());
  for (int field = 0; field < 3; ++field) {
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == name.size()) return false;
    for (char c : name.substr(dash + 1))
      if (c < '0' || c > '9') return false;
    name = name.substr(0, dash);
  }
  return !name.empty();
}

// Whether the directory open at dir_fd belongs to a dead run: its lock is
// free (and then stays held by `lock` while it is removed), or it has none
// and is old.
bool left_by_dead_run(int dir_fd, const struct stat& info, UniqueFd& lock) {
  lock = UniqueFd(::openat(dir_fd, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (lock) {
    struct stat lock_info;
    return ::fstat(lock.get(), &lock_info) == 0 && S_ISREG(lock_info.st_mode) &&
           ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
  }
  if (errno != ENOENT) return false;
  return ::time(nullptr) - info.st_mtime > kUnlockedAgeSeconds;
}

void remove_if_dead(int parent_fd, const std::string& name) {
  struct stat named;
  if (::fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(named.st_mode) || named.st_uid != ::geteuid())
    return;
  UniqueFd dir(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened;
  if (!dir || ::fstat(dir.get(), &opened) != 0 || opened.st_ino != named.st_ino ||
      opened.st_dev != named.st_dev || opened.st_uid != ::geteuid())
    return;
  UniqueFd lock;
  if (left_by_dead_run(dir.get(), opened, lock)) (void)remove_tree_at(parent_fd, name, dir.get());
}

// Once per parent and run: the sweep reads the whole parent directory.
bool first_under(const fs::path& parent) {
  static std::mutex lock;
  static std::set<std::string> swept;
  std::lock_guard<std::mutex> guard(lock);
  return swept.insert(parent.string()).second;
}

}  // namespace

ScratchDir::ScratchDir(ScratchDir&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
  other.path_.clear();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  remove_tree(path_);
  unregister_scratch_dir(path_);
}

Result<fs::path> ScratchDir::make_subdir(std::string_view name) const {
  fs::path sub = path_ / name;
  if (::mkdir(sub.c_str(), 0700) != 0) return fail(create_error(sub, errno));
  return sub;
}

void remove_dead_scratch_dirs(const fs::path& parent) {
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd) return;
  std::optional<std::vector<std::string>> names = list_names_at(parent_fd.get());
  if (!names) return;
  for (const std::string& name : *names)
    if (is_scratch_name(name)) remove_if_dead(parent_fd.get(), name);
}

Result<ScratchDir> create_scratch_dir(const ScratchDirRequest& request) {
  const fs::path parent = request.parent ? *request.parent : system_temp_dir();
  if (first_under(parent)) remove_dead_scratch_dirs(parent);
  uint64_t clock = request.clock ? *request.clock : nanos_since_epoch();
  long pid = static_cast<long>(::getpid());
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path path =
        parent / fmt::format("brackwell-{}-{}-{}-{}", request.word, pid, clock, attempt);
    // A signal's cleanup finds the directory registered or not yet made.
    InterruptHold hold;
    if (::mkdir(path.c_str(), 0700) == 0) {
      register_scratch_dir(path);
      UniqueFd lock = lock_scratch_dir(path);
      return ScratchDir(std::move(path), std::move(lock));
    }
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
