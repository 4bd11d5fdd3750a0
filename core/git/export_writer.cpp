/*
 * Creates each blob's file relative to the descriptor of its parent directory. open takes hold of
 * the export root; begin reopens the parent when the directory changes and makes the file, append
 * writes to it, finish closes it, and write chains the three. parent_ is the directory named in
 * made_, so both change together, and only once the new chain has opened.
 */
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

ReadStatus write_failure(const fs::path& target, int error) {
  return ReadStatus::fail(
      fmt::format("write exported path {}: {}", target.string(), std::strerror(error)));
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
  if (ReadStatus begun = begin(blob); !begun) return begun;
  if (ReadStatus written = append(content); !written) return written;
  return finish();
}

ReadStatus ExportWriter::begin(const TreeBlob& blob) {
  // "src/a.c" splits into "src" and "a.c". Without a slash, npos + 1 wraps to 0 below, so the
  // whole path is the file's name.
  const size_t slash = blob.path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : blob.path.substr(0, slash);
  // made_ starts unset, which differs even from the empty directory of a top-level blob, so the
  // first begin opens a parent.
  if (dir != made_) {
    DirChain chain = open_dir_chain(top_.get(), path_components(dir), true);
    if (!chain.fd)
      return ReadStatus::fail(
          fmt::format("create {}: {}", (root_ / dir).string(), std::strerror(chain.error)));
    parent_ = std::move(chain.fd);
    made_ = dir;
  }
  target_ = root_ / blob.path;
  // Never through a link: the export holds only files this run wrote.
  file_ = UniqueFd(::openat(parent_.get(), blob.path.substr(slash + 1).c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!file_) return write_failure(target_, errno);
  return {};
}

ReadStatus ExportWriter::append(std::string_view bytes) {
  if (int error = write_all_fd(file_.get(), bytes); error != 0)
    return write_failure(target_, error);
  return {};
}

ReadStatus ExportWriter::finish() {
  // release gives up ownership first, so the descriptor is not closed twice. The result of close
  // counts because a delayed write error may show only there.
  if (::close(file_.release()) != 0) return write_failure(target_, errno);
  return {};
}

}  // namespace brackwell
