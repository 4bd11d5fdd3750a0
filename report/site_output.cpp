#include "report/site_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "core/git/scratch_dir.h"

namespace brackwell::report {
namespace fs = std::filesystem;
namespace {

CommandError io_error(std::string_view what, const fs::path& path, int error) {
  return CommandError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)));
}

Result<void> write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return fail(io_error("write", path, errno ? errno : EIO));
  return {};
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
  for (const auto& [relative, bytes] : files) {
    fs::path path = staging / relative;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(io_error("create", path.parent_path(), ec.value()));
    if (auto written = write_file(path, bytes); !written) return written;
  }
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
