/*
 * Moves commits from one set to the other as their ids arrive, and stops as soon as none is
 * wanted, which can leave the rest of the stream unread.
 */
#include "core/git/rev_list.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {

ReadStatus read_rev_list_commits(BufferedReader& reader, std::set<std::string>& wanted,
                                 std::set<std::string>& met) {
  std::string line;
  while (!wanted.empty()) {
    line.clear();
    if (ReadStatus read = reader.read_line(line); !read)
      return ReadStatus::fail(fmt::format("read git rev-list: {}", read.message()));
    if (line.empty()) return {};
    // The newline is required, so a last line that was cut short fails instead of passing for an
    // id.
    if (line.back() != '\n' || !is_object_id(std::string_view(line).substr(0, line.size() - 1)))
      return ReadStatus::fail(
          fmt::format("read git rev-list: not an object id: {}", escape_quoted(line)));
    line.pop_back();
    if (auto found = wanted.find(line); found != wanted.end())
      met.insert(wanted.extract(found).value());
  }
  return {};
}

}  // namespace brackwell
