#pragma once
// Temporary directories of one run, named "brackwell-{word}-{pid}-{clock}-{attempt}"
// under the system's temporary directory, private to the user (mode 0700)
// and removed with everything below them, links removed and never followed;
// also when SIGINT, SIGTERM or SIGHUP ends the run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/command_error.h"
#include "core/support/remove_tree.h"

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
  explicit ScratchDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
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

// The system's temporary directory, "/tmp" when it cannot be told.
std::filesystem::path system_temp_dir();

}  // namespace brackwell
