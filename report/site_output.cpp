#include "report/site_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/git/scratch_dir.h"

namespace brackwell::report {
namespace fs = std::filesystem;
namespace {

CommandError io_error(std::string_view what, const fs::path& path, int error) {
  return CommandError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)));
}

// errno of the first failure, 0 when the file is written whole.
int write_file(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      ::close(fd);
      return error;
    }
    done += static_cast<size_t>(wrote);
  }
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace

Result<void> check_site_place(const fs::path& out) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(out, ec);
  if (ec || status.type() == fs::file_type::not_found) return {};
  if (status.type() == fs::file_type::symlink)
    return fail(CommandError::usage(
        fmt::format("--out {} is a symbolic link; name the directory itself", out.string())));
  if (status.type() != fs::file_type::directory)
    return fail(CommandError::usage(
        fmt::format("--out {} exists and is not a directory; name a new or empty directory, or one "
                    "brackwell-report wrote",
                    out.string())));
  if (fs::is_empty(out, ec) || fs::is_regular_file(fs::symlink_status(out / kSiteMarker, ec)))
    return {};
  return fail(CommandError::usage(fmt::format(
      "--out {} is a directory brackwell-report did not write, and it is not empty; it is left "
      "alone (name a new or empty directory)",
      out.string())));
}

Result<std::unique_ptr<SiteStaging>> SiteStaging::open(const fs::path& out) {
  if (auto place = check_site_place(out); !place) return fail(std::move(place.error()));
  std::error_code ec;
  fs::path absolute = fs::absolute(out, ec);
  if (ec) return fail(io_error("resolve", out, ec.value()));
  fs::path parent = absolute.parent_path();
  fs::create_directories(parent, ec);
  if (ec) return fail(io_error("create", parent, ec.value()));
  auto scratch = create_scratch_dir({.word = "report",
                                     .exhausted = "cannot make a directory beside " + out.string(),
                                     .parent = parent});
  if (!scratch) return fail(std::move(scratch.error()));
  return std::unique_ptr<SiteStaging>(
      new SiteStaging(out, std::move(absolute), std::move(*scratch)));
}

Result<void> SiteStaging::write(std::string_view relative, const std::string& bytes) {
  const fs::path path = scratch_.path() / relative;
  const size_t slash = relative.rfind('/');
  if (slash != std::string_view::npos) {
    std::lock_guard lock(folders_mutex_);
    const std::string_view folder = relative.substr(0, slash);
    if (!folders_.contains(folder)) {
      std::error_code ec;
      fs::create_directories(path.parent_path(), ec);
      if (ec) return fail(io_error("create", path.parent_path(), ec.value()));
      folders_.emplace(folder);
    }
  }
  if (int error = write_file(path, bytes); error != 0) return fail(io_error("write", path, error));
  ++written_;
  return {};
}

Result<void> SiteStaging::finish() {
  // The place is checked again: another run may have made it meanwhile.
  if (auto place = check_site_place(out_); !place) return place;
  const fs::path& staging = scratch_.path();
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(staging.c_str(), 0777 & ~mask) != 0) return fail(io_error("chmod", staging, errno));

  // The old site, if any, ends up at the staging path, which the scratch
  // directory then removes.
  const fs::path& absolute = absolute_;
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, absolute.c_str(), RENAME_EXCHANGE) == 0)
    return {};
  if (errno == ENOENT) {
    if (::rename(staging.c_str(), absolute.c_str()) == 0) return {};
    return fail(io_error("rename into", absolute, errno));
  }
  // A file system without the exchange: the old site is moved aside first.
  fs::path aside = staging;
  aside += ".old";
  if (::rename(absolute.c_str(), aside.c_str()) != 0)
    return fail(io_error("move aside", absolute, errno));
  if (::rename(staging.c_str(), absolute.c_str()) != 0) {
    int error = errno;
    ::rename(aside.c_str(), absolute.c_str());
    return fail(io_error("rename into", absolute, error));
  }
  ::rename(aside.c_str(), staging.c_str());
  return {};
}

}  // namespace brackwell::report
