// The answers of `git rev-list` that the ancestry walk reads, on arbitrary
// bytes. The first line names the wanted commits (split at spaces), the rest
// is the answer stream, read through a buffer whose size the first byte
// picks. The reader must agree with a plain line-by-line reading: stop once
// every wanted commit is met, fail on the first line before that which is no
// object id ended by "\n".

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "core/git/rev_list.h"
#include "core/support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  if (size == 0) return 0;
  size_t capacity = 1 + data[0] % 32;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::set<std::string> wanted;
  for (std::string& id : collect_split_entries(input.substr(0, newline), ' '))
    wanted.insert(std::move(id));
  const std::string_view whole = input.substr(newline + 1);

  std::set<std::string> expected_wanted = wanted, expected_met;
  bool expected_ok = true;
  for (std::string_view rest = whole; !expected_wanted.empty() && !rest.empty();) {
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

  std::string_view stream = whole;
  BufferedReader reader(
      [&stream](char* buffer, size_t n) -> ssize_t {
        size_t take = std::min(n, stream.size());
        std::memcpy(buffer, stream.data(), take);
        stream.remove_prefix(take);
        return static_cast<ssize_t>(take);
      },
      capacity);
  std::set<std::string> met;
  ReadStatus read = read_rev_list_commits(reader, wanted, met);
  if (read.ok() != expected_ok) std::abort();
  if (!read && read.message().empty()) std::abort();
  if (read && (met != expected_met || wanted != expected_wanted)) std::abort();
  return 0;
}
