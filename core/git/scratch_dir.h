#pragma once
// Temporary directories of one run, named "brackwell-{word}-{pid}-{clock}-{attempt}",
// private to the user (mode 0700) and removed with everything below them,
// links removed and never followed; also when a signal ends the run
// (interrupt_cleanup.h). Right after a directory is made the run marks it
// as its own (run_marker.h) and then takes its lock (flock), held for the
// directory's life: `.lock` inside it, or `{name}.lock` beside it when what
// is built inside is moved out whole. What a run killed outright (SIGKILL)
// left is known by its marker and its free lock: the first directory a run
// makes under a parent removes those first, and nothing else.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/git/run_marker.h"
#include "core/support/command_error.h"
#include "core/support/remove_tree.h"
#include "core/support/unique_fd.h"

namespace brackwell {

class ScratchDir {
 public:
  ScratchDir(ScratchDir&& other) noexcept;
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ~ScratchDir();  // removal failures are ignored

  const std::filesystem::path& path() const { return path_; }
  // Leaves the directory where it is, for good: its marker is taken away
  // first, so that no sweep takes it for a dead run's. Returns its path.
  std::filesystem::path release();
  // Creates path()/name, failing with io "create {}: {}".
  Result<std::filesystem::path> make_subdir(std::string_view name) const;

 private:
  friend Result<ScratchDir> create_scratch_dir(const struct ScratchDirRequest&);
  ScratchDir(std::filesystem::path path, UniqueFd lock, UniqueFd parent, std::string lock_beside)
      : path_(std::move(path)),
        lock_(std::move(lock)),
        parent_(std::move(parent)),
        lock_beside_(std::move(lock_beside)) {}
  std::filesystem::path path_;
  UniqueFd lock_;
  UniqueFd parent_;          // open only with a lock beside the directory
  std::string lock_beside_;  // that lock's name in the parent, else empty
};

enum class ScratchRetry : uint8_t {
  OnCollision,   // a name that exists moves on; any other failure is io "create {}: {}"
  OnAnyFailure,  // every failure moves on
};

struct ScratchDirRequest {
  std::string_view word;
  ScratchRetry retry = ScratchRetry::OnCollision;
  std::string exhausted;  // the io message once attempts 0 to 15 have all failed
  // Defaults: the system's temporary directory, and nanoseconds since the
  // epoch (0 before it) taken once for all attempts.
  std::optional<std::filesystem::path> parent;
  std::optional<uint64_t> clock;
  LockPlace lock = LockPlace::Inside;
};

// The program's name written into the markers: "brackwell" unless the
// program's entry says otherwise before its first scratch directory.
void set_scratch_program(std::string_view program);

Result<ScratchDir> create_scratch_dir(const ScratchDirRequest& request);

// Removes the scratch directories below parent that a dead run left: each
// a directory (not a link) owned by this user, holding a run marker (a
// regular file of this user's) that names it, whose lock is a regular file
// and free; a lock beside goes with it. A directory without a marker, or
// whose lock is missing, stays whatever its name or age (those of releases
// before the marker among them). Removal goes through descriptors and
// follows no link.
void remove_dead_scratch_dirs(const std::filesystem::path& parent);

// The system's temporary directory, "/tmp" when it cannot be told.
std::filesystem::path system_temp_dir();

}  // namespace brackwell
