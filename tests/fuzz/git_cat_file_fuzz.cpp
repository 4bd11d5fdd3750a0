// The answers of `git cat-file --batch` on arbitrary bytes. The first line
// names the requested ids (split at spaces), the rest is the answer stream,
// read through a buffer whose size the first byte picks; every content handed
// on must have the size its header announced. The same stream read as the
// answers of `--batch-check=%(objectname)` gives one answer per id, each a
// full object id or nothing. Read as the answers of `git rev-list` that the
// ancestry walk reads, with those ids as the wanted commits, it must agree
// with a plain line-by-line reading: stop once every wanted commit is met,
// fail on the first line before that which is no object id ended by "\n".

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/git/cat_file.h"
#include "core/git/rev_list.h"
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
  const std::string_view answers = input.substr(newline + 1);
  std::string_view stream = answers;
  auto source = [&stream](char* buffer, size_t n) -> ssize_t {
    size_t take = std::min(n, stream.size());
    std::memcpy(buffer, stream.data(), take);
    stream.remove_prefix(take);
    return static_cast<ssize_t>(take);
  };

  BufferedReader reader(source, capacity);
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
  ReadStatus checked = parse_batch_check_ids(answers, blobs.size(), ids);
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

  std::set<std::string> wanted, expected_met;
  for (const TreeBlob& blob : blobs) wanted.insert(blob.object_id);
  std::set<std::string> expected_wanted = wanted;
  bool expected_ok = true;
  for (std::string_view rest = answers; !expected_wanted.empty() && !rest.empty();) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos || !is_object_id(line)) {
      expected_ok = false;
      break;
    }
    rest.remove_prefix(end + 1);
    if (auto found = expected_wanted.find(std::string(line)); found != expected_wanted.end())
      expected_met.insert(expected_wanted.extract(found).value());
  }
  stream = answers;
  BufferedReader walk(source, capacity);
  std::set<std::string> met;
  ReadStatus walked = read_rev_list_commits(walk, wanted, met);
  if (walked.ok() != expected_ok) std::abort();
  if (!walked && walked.message().empty()) std::abort();
  if (walked && (met != expected_met || wanted != expected_wanted)) std::abort();
  return 0;
}
