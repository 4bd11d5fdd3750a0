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
#include "core/support/worker_pool.h"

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

Result<void> write_site(const fs::path& out, const std::map<std::string, std::string>& files) {
  if (auto place = check_site_place(out); !place) return place;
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
  const fs::path& staging = scratch->path();
  std::vector<std::pair<fs::path, const std::string*>> writes;
  std::set<fs::path> folders;
  for (const auto& [relative, bytes] : files) {
    writes.emplace_back(staging / relative, &bytes);
    folders.insert(writes.back().first.parent_path());
  }
  for (const fs::path& folder : folders) {
    fs::create_directories(folder, ec);
    if (ec) return fail(io_error("create", folder, ec.value()));
  }
  // The files are independent; the first failure in name order is the one told.
  std::vector<int> errors = shared_worker_pool().map(
      writes.size(), [&](size_t i) { return write_file(writes[i].first, *writes[i].second); });
  for (size_t i = 0; i < writes.size(); ++i)
    if (errors[i] != 0) return fail(io_error("write", writes[i].first, errors[i]));
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(staging.c_str(), 0777 & ~mask) != 0) return fail(io_error("chmod", staging, errno));

  // The old site, if any, ends up at the staging path, which the scratch
  // directory then removes.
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
