#include "core/git/scratch_dir.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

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

}  // namespace

ScratchDir::ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) {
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

Result<ScratchDir> create_scratch_dir(const ScratchDirRequest& request) {
  const fs::path parent = request.parent ? *request.parent : system_temp_dir();
  uint64_t clock = request.clock ? *request.clock : nanos_since_epoch();
  long pid = static_cast<long>(::getpid());
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path path =
        parent / fmt::format("brackwell-{}-{}-{}-{}", request.word, pid, clock, attempt);
    // A signal's cleanup finds the directory registered or not yet made.
    InterruptHold hold;
    if (::mkdir(path.c_str(), 0700) == 0) {
      register_scratch_dir(path);
      return ScratchDir(std::move(path));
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
