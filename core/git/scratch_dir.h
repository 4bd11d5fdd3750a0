#pragma once
// Temporary directories of one run, named "brackwell-{word}-{pid}-{clock}-{attempt}"
// under the system's temporary directory, private to the user (mode 0700)
// and removed with everything below them, links removed and never followed;
// also when a signal ends the run (interrupt_cleanup.h). Each holds a lock
// file, `.lock`, locked (flock) for the directory's life, so that what a run
// killed outright (SIGKILL) left is known by its free lock: the first
// directory a run makes under a parent removes those first.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
  // Creates path()/name, failing with io "create {}: {}".
  Result<std::filesystem::path> make_subdir(std::string_view name) const;

 private:
  friend Result<ScratchDir> create_scratch_dir(const struct ScratchDirRequest&);
  ScratchDir(std::filesystem::path path, UniqueFd lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}
  std::filesystem::path path_;
  UniqueFd lock_;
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
};

Result<ScratchDir> create_scratch_dir(const ScratchDirRequest& request);

// Removes the scratch directories below parent that a dead run left: each
// one named as above, a directory (not a link) owned by this user, whose
// lock is free; one without a lock file only once it is an hour old (a run
// killed between making it and locking it). What cannot be judged or
// removed stays. Removal goes through descriptors and follows no link.
void remove_dead_scratch_dirs(const std::filesystem::path& parent);

// The system's temporary directory, "/tmp" when it cannot be told.
std::filesystem::path system_temp_dir();

}  // namespace brackwell
