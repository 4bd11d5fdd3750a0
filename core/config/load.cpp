#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/support/unique_fd.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

CommandError read_failure(const std::string& shown, int error_number) {
  return CommandError::io(fmt::format("read {}: {}", shown, std::strerror(error_number)));
}

bool lies_inside(const fs::path& path, const fs::path& directory) {
  auto [dir_end, path_end] =
      std::mismatch(directory.begin(), directory.end(), path.begin(), path.end());
  return dir_end == directory.end() && path_end != path.end();
}

// Where a link at `file` finally leads, judged against the repository root.
bool link_stays_inside(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  fs::path target = fs::read_symlink(file, ec);
  if (ec) return false;
  if (target.is_relative()) target = file.parent_path() / target;
  fs::path resolved = fs::weakly_canonical(target, ec);
  if (ec) return false;
  fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return false;
  return lies_inside(resolved, base);
}

CommandError not_regular(const std::string& shown) {
  return CommandError::config(fmt::format(
      "'{}' is not a regular file; the configuration must be a plain file in the repository",
      shown));
}

}  // namespace

Result<Config> load_repo_config(const fs::path& root) {
  fs::path file = root / kConfigFileName;
  std::string shown = file.string();
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return default_config();
    return fail(read_failure(shown, errno));
  }
  if (S_ISLNK(info.st_mode)) {
    // Nothing outside the repository is read, so no diagnostic can quote it.
    if (!link_stays_inside(root, file)) {
      return fail(
          CommandError::config(fmt::format("'{}' is a symbolic link that leads out of the "
                                           "repository; the configuration must lie inside it",
                                           shown)));
    }
  } else if (S_ISDIR(info.st_mode)) {
    return fail(read_failure(shown, EISDIR));
  } else if (!S_ISREG(info.st_mode)) {
    return fail(not_regular(shown));
  }
  // Non-blocking, so that a FIFO put in place after the check cannot hang the run.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    if (errno == ENOENT) return default_config();
    return fail(read_failure(shown, errno));
  }
  if (::fstat(fd.get(), &info) != 0) return fail(read_failure(shown, errno));
  // A directory can be opened but not read; FIFOs, sockets and devices are
  // refused before any read, since reading them could block.
  if (S_ISDIR(info.st_mode)) return fail(read_failure(shown, EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(not_regular(shown));

  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(read_failure(shown, errno));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  if (!is_valid_utf8(text)) {
    return fail(CommandError::io(fmt::format("read {}: the file is not valid UTF-8", shown)));
  }
  return parse_config(text);
}

}  // namespace brackwell
