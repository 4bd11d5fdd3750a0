#pragma once
// Writing the blobs of an exported tree below its root, as plain files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/git/tree_listing.h"
#include "core/support/command_error.h"
#include "core/support/unique_fd.h"

namespace brackwell {

// Everything is made through descriptors from the root's own down and never
// through a link: once the root has been removed (by a signal's cleanup),
// nothing can make it again.
class ExportWriter {
 public:
  static Result<ExportWriter> open(const std::filesystem::path& export_root);
  // A path the tree listing accepted; its directories are made as needed.
  ReadStatus write(const TreeBlob& blob, std::string_view content);
  // The same in pieces: the file is made by begin, written by each append
  // and closed by finish, so that a large blob is never held whole.
  ReadStatus begin(const TreeBlob& blob);
  ReadStatus append(std::string_view bytes);
  ReadStatus finish();

 private:
  ExportWriter(std::filesystem::path root, UniqueFd top)
      : root_(std::move(root)), top_(std::move(top)) {}
  std::filesystem::path root_;
  UniqueFd top_;
  // The listing goes directory by directory: most blobs share the parent of the one before.
  std::optional<std::string> made_;
  UniqueFd parent_;
  // The file being written, and its path for a failure's message.
  UniqueFd file_;
  std::filesystem::path target_;
};

}  // namespace brackwell
