/*
 * Splits a git tree listing into NUL-ended records and turns each blob record into a TreeBlob,
 * stopping at the first record it rejects; blobs appended before that stay in the caller's vector.
 */
#include "core/git/tree_listing.h"

#include <fmt/format.h>

#include "core/support/portable_path.h"
#include "core/support/text.h"

namespace brackwell {

ReadStatus parse_tree_listing(std::string_view output, std::vector<TreeBlob>& blobs) {
  while (!output.empty()) {
    size_t end = output.find('\0');
    std::string_view record = output.substr(0, end);
    // A last record without its NUL takes all that is left; npos + 1 would wrap to 0 and the loop
    // would never end.
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (record.empty()) continue;
    size_t tab = record.find('\t');
    if (tab == std::string_view::npos) return ReadStatus::fail("invalid git ls-tree output");
    std::string fields = decode_utf8_lossy(record.substr(0, tab));
    std::string_view rest = fields;
    const bool link = next_white_space_word(rest) == "120000";
    std::string_view type = next_white_space_word(rest);
    std::string_view object_id = next_white_space_word(rest);
    // Cut from the raw record: decoding it like the fields would replace the invalid bytes the
    // UTF-8 check must reject.
    std::string_view path = record.substr(tab + 1);
    if (type == "blob") {
      if (!is_valid_utf8(path)) return ReadStatus::fail("non-UTF-8 path in exported revision");
      if (auto phrase = check_portable_path(path))
        return ReadStatus::fail(
            fmt::format("unsafe path in exported revision: '{}' {}", path, *phrase));
      blobs.push_back({std::string(object_id), std::string(path), link});
    } else if (type != "commit") {
      return ReadStatus::fail(fmt::format("unsupported tree entry type '{}'", type));
    }
  }
  return {};
}

}  // namespace brackwell
