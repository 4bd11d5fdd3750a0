#pragma once
// The files of one tree as `git ls-tree -r -z --full-tree` lists them, read
// without std::expected so that the fuzz build compiles it.

#include <string>
#include <string_view>
#include <vector>

#include "core/support/read_status.h"

namespace brackwell {

struct TreeBlob {
  std::string object_id;
  std::string path;   // repository-relative, portable
  bool link = false;  // mode 120000: the blob is the link's text
  bool operator==(const TreeBlob&) const = default;
};

// Appends the blobs of a NUL-ended listing in its order; submodules are
// skipped, and any other entry type, or a path that is not UTF-8 or not
// portable, fails.
ReadStatus parse_tree_listing(std::string_view output, std::vector<TreeBlob>& blobs);

}  // namespace brackwell
