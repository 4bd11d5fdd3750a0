#include "core/git/tree_export.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/git/cat_file.h"
#include "core/git/tree_listing.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

Result<void> write_exported_file(const fs::path& target, std::string_view content) {
  auto failed = [&](int error) {
    return fail(CommandError::io(
        fmt::format("write exported path {}: {}", target.string(), std::strerror(error))));
  };
  // Never through a link: the export holds only files this run wrote.
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return failed(errno);
  while (!content.empty()) {
    ssize_t put = ::write(fd.get(), content.data(), content.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    content.remove_prefix(static_cast<size_t>(put));
  }
  if (::close(fd.release()) != 0) return failed(errno);
  return {};
}

}  // namespace

Result<void> export_tree(const fs::path& root, std::string_view tree_id,
                         const fs::path& export_root) {
  auto blobs = list_tree_blobs(root, tree_id);
  if (!blobs) return fail(std::move(blobs.error()));
  return stream_blobs(root, *blobs, [&](const TreeBlob& blob, std::string content) -> Result<void> {
    fs::path target = export_root / blob.path;
    if (!target.has_parent_path()) return fail(CommandError::io("exported path has no parent"));
    fs::path parent = target.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      return fail(CommandError::io(fmt::format("create {}: {}", parent.string(), ec.message())));
    }
    return write_exported_file(target, content);
  });
}

}  // namespace brackwell
