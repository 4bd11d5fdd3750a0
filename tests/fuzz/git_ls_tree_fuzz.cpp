// The tree listing on arbitrary bytes: every blob it accepts has a portable
// UTF-8 path.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/git/tree_listing.h"
#include "core/support/portable_path.h"
#include "core/support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view output(reinterpret_cast<const char*>(data), size);
  std::vector<TreeBlob> blobs;
  ReadStatus read = parse_tree_listing(output, blobs);
  if (!read) {
    if (read.message().empty()) std::abort();
    return 0;
  }
  for (const TreeBlob& blob : blobs)
    if (!is_valid_utf8(blob.path) || check_portable_path(blob.path)) std::abort();
  return 0;
}
