#pragma once
// The files of one tree: `git ls-tree -r -z --full-tree`.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

struct TreeBlob {
  std::string object_id;
  std::string path;  // repository-relative, portable
  bool operator==(const TreeBlob&) const = default;
};

// The blobs of a NUL-ended listing in its order; submodules are skipped, any
// other entry type, a path that is not UTF-8 or not portable fails.
Result<std::vector<TreeBlob>> parse_tree_listing(std::string_view output);

// Lists the tree with that id.
Result<std::vector<TreeBlob>> list_tree_blobs(const std::filesystem::path& root,
                                              std::string_view tree_id);

}  // namespace brackwell
