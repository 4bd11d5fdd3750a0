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

#include "core/git/run_marker.h"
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

constexpr std::string_view kScratchPrefix = "brackwell-";

// Locked for as long as the descriptor is open; on a file system without
// flock the directory has no lock held, and is then never taken for dead
// (the lock file a sweep could take is missing).
UniqueFd take_new_lock(int dir_fd, const std::string& name) {
  UniqueFd fd(
      ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    ::unlinkat(dir_fd, name.c_str(), 0);
    fd.reset();
  }
  return fd;
}

// The marker, made so that it cannot be one already there. A directory
// left unmarked (a full disk) is only never swept.
void write_marker(const fs::path& dir, const RunMarker& marker) {
  UniqueFd fd(::open((dir / kRunMarkerName).c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd) (void)write_all_fd(fd.get(), format_run_marker(marker));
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

// A regular file of this user's, opened without following a link.
UniqueFd open_own_file(int dir_fd, const std::string& name, struct stat& info) {
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
    return UniqueFd();
  return fd;
}

// The marker of the directory open at dir_fd, when it names `name`.
std::optional<RunMarker> marker_naming(int dir_fd, const std::string& name) {
  struct stat info;
  UniqueFd fd = open_own_file(dir_fd, std::string(kRunMarkerName), info);
  if (!fd || info.st_size > 1024) return std::nullopt;
  char buffer[1025];
  ssize_t got;
  do {
    got = ::read(fd.get(), buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  std::optional<RunMarker> marker =
      parse_run_marker(std::string_view(buffer, static_cast<size_t>(got)));
  if (!marker || run_dir_name(*marker) != name) return std::nullopt;
  return marker;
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
  std::optional<RunMarker> marker = marker_naming(dir.get(), name);
  if (!marker) return;
  // The lock stays held by this sweep while the directory goes.
  const bool beside = marker->lock == LockPlace::Beside;
  const std::string lock_name = run_lock_name(*marker);
  struct stat lock_info;
  UniqueFd lock = open_own_file(beside ? parent_fd : dir.get(), lock_name, lock_info);
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return;
  if (remove_tree_at(parent_fd, name, dir.get()) && beside)
    ::unlinkat(parent_fd, lock_name.c_str(), 0);
}

std::string& scratch_program() {
  static std::string program = "brackwell";
  return program;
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
    : path_(std::move(other.path_)),
      lock_(std::move(other.lock_)),
      parent_(std::move(other.parent_)),
      lock_beside_(std::move(other.lock_beside_)) {
  other.path_.clear();
  other.lock_beside_.clear();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // The lock beside goes last, while still held: until the directory is
  // gone, a sweep must find it taken.
  const bool removed = remove_tree(path_);
  unregister_scratch_dir(path_);
  if (!lock_beside_.empty()) {
    if (removed) ::unlinkat(parent_.get(), lock_beside_.c_str(), 0);
    unregister_temp_file(parent_.get(), lock_beside_);
  }
}

fs::path ScratchDir::release() {
  fs::path kept = std::move(path_);
  path_.clear();
  ::unlink((kept / kRunMarkerName).c_str());
  unregister_scratch_dir(kept);
  if (!lock_beside_.empty()) {
    ::unlinkat(parent_.get(), lock_beside_.c_str(), 0);
    unregister_temp_file(parent_.get(), lock_beside_);
    lock_beside_.clear();
  }
  return kept;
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

void set_scratch_program(std::string_view program) {
  scratch_program() = program;
}

Result<ScratchDir> create_scratch_dir(const ScratchDirRequest& request) {
  const fs::path parent = request.parent ? *request.parent : system_temp_dir();
  if (first_under(parent)) remove_dead_scratch_dirs(parent);
  RunMarker marker{.program = scratch_program(),
                   .word = std::string(request.word),
                   .pid = static_cast<uint64_t>(::getpid()),
                   .clock = request.clock ? *request.clock : nanos_since_epoch(),
                   .lock = request.lock};
  const bool beside = request.lock == LockPlace::Beside;
  UniqueFd parent_fd;
  if (beside) {
    parent_fd = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd) {
      const int error = errno;
      if (request.retry == ScratchRetry::OnCollision)
        return fail(create_error(parent / run_dir_name(marker), error));
      return fail(CommandError::io(request.exhausted));
    }
  }
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    marker.attempt = attempt;
    fs::path path = parent / run_dir_name(marker);
    // A signal's cleanup finds the directory registered or not yet made.
    InterruptHold hold;
    // A lock beside is taken before the directory exists, so that a sweep
    // never finds the directory marked and its lock free.
    UniqueFd lock;
    std::string lock_beside;
    if (beside) {
      lock_beside = run_lock_name(marker);
      lock = take_new_lock(parent_fd.get(), lock_beside);
      if (!lock) {
        if (request.retry == ScratchRetry::OnCollision && errno != EEXIST)
          return fail(create_error(parent / lock_beside, errno));
        continue;
      }
      register_temp_file(parent_fd.get(), lock_beside);
    }
    if (::mkdir(path.c_str(), 0700) == 0) {
      register_scratch_dir(path);
      write_marker(path, marker);
      if (!beside) {
        UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir) lock = take_new_lock(dir.get(), ".lock");
      }
      return ScratchDir(std::move(path), std::move(lock), std::move(parent_fd),
                        std::move(lock_beside));
    }
    const int error = errno;
    if (beside) {
      ::unlinkat(parent_fd.get(), lock_beside.c_str(), 0);
      unregister_temp_file(parent_fd.get(), lock_beside);
    }
    if (request.retry == ScratchRetry::OnCollision && error != EEXIST)
      return fail(create_error(path, error));
  }
  return fail(CommandError::io(request.exhausted));
}

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

}  // namespace brackwell
