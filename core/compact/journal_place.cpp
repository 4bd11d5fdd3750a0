#include "core/compact/journal_place.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/git/git_command.h"
#include "core/support/dir_fd.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kJournalName = "brackwell-compact.journal";

JournalPlace place_at(fs::path journal) {
  JournalPlace place;
  place.backups = journal.string() + ".d";
  place.lock = journal.string() + ".lock";
  place.journal = std::move(journal);
  return place;
}

// The pid a lock file names, as its holder wrote it.
std::string holder_of(int fd) {
  char buffer[32] = {};
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  std::string text(buffer, got > 0 ? static_cast<size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "unknown" : text;
}

// The journal's place in a repository whose own `.git` is a directory,
// found without starting git: git is run with the repository given by the
// root alone, and then puts a file of its own at `.git/NAME`. Empty where
// only git can tell (a `.git` file of a linked worktree, a `.git` that is
// not a repository).
std::optional<fs::path> plain_git_dir(const fs::path& root) {
  const fs::path git = root / ".git";
  struct stat st;
  auto is = [&st](const fs::path& path, mode_t type) {
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
  };
  if (!is(git, S_IFDIR) || !is(git / "HEAD", S_IFREG) || !is(git / "objects", S_IFDIR) ||
      !is(git / "refs", S_IFDIR) || ::lstat((git / "commondir").c_str(), &st) == 0)
    return std::nullopt;
  return git;
}

}  // namespace

JournalPlace locate_journal(const fs::path& root) {
  if (auto git = plain_git_dir(root)) return place_at(*git / kJournalName);
  if (auto run = run_git(root, {"rev-parse", "--git-path", std::string(kJournalName)});
      run && run->success()) {
    fs::path path(trimmed_stdout(*run));
    if (!path.empty()) return place_at(path.is_absolute() ? path : root / path);
  }
  // Outside a repository (`--force`): never in the walked tree when a
  // state directory is declared.
  if (auto config = load_repo_config(root); config && !config->layout.state_dir.empty())
    return place_at(root / config->layout.state_dir / kJournalName);
  return place_at(root / ("." + std::string(kJournalName)));
}

Result<JournalLock> JournalLock::take(const JournalPlace& place) {
  std::error_code ec;
  fs::create_directories(place.lock.parent_path(), ec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd fd(::open(place.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd)
      return fail(CommandError::io(fmt::format("compact: cannot open the journal's lock {}: {}",
                                               place.lock.string(), std::strerror(errno))));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK)
        return fail(CommandError::io(
            fmt::format("compact: cannot lock {}: {}", place.lock.string(), std::strerror(errno))));
      return fail(CommandError::refused(fmt::format(
          "compact: another compact run (pid {}) holds the journal's lock {}; let it end, then run "
          "the command again",
          holder_of(fd.get()), place.lock.string())));
    }
    // A holder that ended removed the file it locked: lock the one there now.
    struct stat held;
    struct stat named;
    if (::fstat(fd.get(), &held) != 0 || ::lstat(place.lock.c_str(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev)
      continue;
    const std::string pid = fmt::format("{}\n", ::getpid());
    if (::ftruncate(fd.get(), 0) == 0) (void)::pwrite(fd.get(), pid.data(), pid.size(), 0);
    JournalLock lock;
    lock.fd_ = std::move(fd);
    lock.path_ = place.lock;
    return lock;
  }
  return fail(CommandError::io(
      fmt::format("compact: the journal's lock {} keeps changing", place.lock.string())));
}

JournalLock::~JournalLock() {
  if (!fd_) return;
  // Removed while still held, so that the next run locks a file of its own.
  ::unlink(path_.c_str());
}

}  // namespace brackwell
