// The tree listing on arbitrary bytes: every blob it accepts has a portable
// UTF-8 path, is the one its record gives alone, and is a link exactly as
// its mode says, and writing the accepted blobs as an export makes nothing
// outside the export's root; a blob the writer cannot place (a file where a
// directory must go) is a failure with a message.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/export_writer.h"
#include "core/git/tree_listing.h"
#include "core/support/portable_path.h"
#include "core/support/remove_tree.h"
#include "core/support/utf8.h"

namespace {

namespace fs = std::filesystem;

// One directory per process, holding the export root of one input at a time.
const fs::path& fuzz_base() {
  static const fs::path base = [] {
    char pattern[] = "/tmp/brackwell-fuzz-export-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return fs::path(pattern);
  }();
  return base;
}

size_t entries_in(const fs::path& dir) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) (void)entry, ++count;
  return count;
}

}  // namespace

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
  // Each record alone gives the blob it gave in the whole listing, and a
  // record written with the link mode is a link.
  size_t at = 0;
  for (std::string_view rest = output; !rest.empty();) {
    const size_t end = rest.find('\0');
    const std::string record(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    std::vector<TreeBlob> one;
    if (!parse_tree_listing(record, one)) std::abort();
    if (one.empty()) continue;
    if (one.size() != 1 || at >= blobs.size() || !(one[0] == blobs[at])) std::abort();
    if (record.starts_with("120000 blob ") && !one[0].link) std::abort();
    if (record.starts_with("100644 blob ") && one[0].link) std::abort();
    ++at;
  }
  if (at != blobs.size()) std::abort();

  const fs::path root = fuzz_base() / "tree";
  if (::mkdir(root.c_str(), 0700) != 0) std::abort();
  {
    auto writer = ExportWriter::open(root);
    if (!writer) std::abort();
    for (size_t i = 0; i < blobs.size() && i < 64; ++i) {
      ReadStatus written = writer->write(blobs[i], blobs[i].object_id);
      if (!written && written.message().empty()) std::abort();
      std::error_code ec;
      if (written && !fs::is_regular_file(fs::symlink_status(root / blobs[i].path, ec)))
        std::abort();
    }
  }
  if (entries_in(fuzz_base()) != 1 || !remove_tree(root)) std::abort();
  return 0;
}
