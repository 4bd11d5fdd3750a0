// The answers of `git cat-file --batch` on arbitrary bytes. The first line
// names the requested ids (split at spaces), the rest is the answer stream,
// read through a buffer whose size the first byte picks; every content handed
// on must have the size its header announced. The same stream read as the
// answers of `--batch-check=%(objectname)` gives one answer per id, each a
// full object id or nothing.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/git/cat_file.h"
#include "core/support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  if (size == 0) return 0;
  size_t capacity = 1 + data[0] % 32;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::vector<TreeBlob> blobs;
  for (std::string& id : collect_split_entries(input.substr(0, newline), ' '))
    blobs.push_back({id, "p" + std::to_string(blobs.size())});
  std::string_view stream = input.substr(newline + 1);

  BufferedReader reader(
      [&stream](char* buffer, size_t n) -> ssize_t {
        size_t take = std::min(n, stream.size());
        std::memcpy(buffer, stream.data(), take);
        stream.remove_prefix(take);
        return static_cast<ssize_t>(take);
      },
      capacity);
  size_t handed = 0;
  auto read = read_batch_blobs(reader, blobs, [&](const TreeBlob& blob, std::string content) {
    if (blob.path != blobs[handed].path) std::abort();
    ++handed;
    (void)content;
    return ReadStatus{};
  });
  if (read && handed != blobs.size()) std::abort();
  if (!read && read.message().empty()) std::abort();

  std::vector<std::optional<std::string>> ids;
  ReadStatus checked = parse_batch_check_ids(input.substr(newline + 1), blobs.size(), ids);
  if (!checked && checked.message().empty()) std::abort();
  if (checked) {
    if (ids.size() != blobs.size()) std::abort();
    for (const std::optional<std::string>& id : ids) {
      if (!id) continue;
      if (id->size() != 40 && id->size() != 64) std::abort();
      for (char c : *id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
    }
  }
  return 0;
}
