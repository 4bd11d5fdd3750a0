#include "core/git/export_writer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/dir_fd.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

ReadStatus write_exported_file(int dir_fd, const std::string& name, const fs::path& target,
                               std::string_view content) {
  auto failed = [&](int error) {
    return ReadStatus::fail(
        fmt::format("write exported path {}: {}", target.string(), std::strerror(error)));
  };
  // Never through a link: the export holds only files this run wrote.
  UniqueFd fd(
      ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return failed(errno);
  if (int error = write_all_fd(fd.get(), content); error != 0) return failed(error);
  if (::close(fd.release()) != 0) return failed(errno);
  return {};
}

}  // namespace

Result<ExportWriter> ExportWriter::open(const fs::path& export_root) {
  UniqueFd top(::open(export_root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top)
    return fail(
        CommandError::io(fmt::format("create {}: {}", export_root.string(), std::strerror(errno))));
  return ExportWriter(export_root, std::move(top));
}

ReadStatus ExportWriter::write(const TreeBlob& blob, std::string_view content) {
  const size_t slash = blob.path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : blob.path.substr(0, slash);
  if (dir != made_) {
    DirChain chain = open_dir_chain(top_.get(), path_components(dir), true);
    if (!chain.fd)
      return ReadStatus::fail(
          fmt::format("create {}: {}", (root_ / dir).string(), std::strerror(chain.error)));
    parent_ = std::move(chain.fd);
    made_ = dir;
  }
  return write_exported_file(parent_.get(), blob.path.substr(slash + 1), root_ / blob.path,
                             content);
}

}  // namespace brackwell
