/*
 * Splits git's NUL-separated output into pairs of status and path. Both parsers decode the whole
 * output first, walk it with a view that shrinks field by field, and append copies to the caller's
 * vector; on failure the entries already appended stay there. The diff form has status and path in
 * separate fields and a rename's source before its destination, while the porcelain form joins
 * them in one field and puts the source after it.
 */
#include "core/git/name_status.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {

ReadStatus parse_name_status(std::string_view output, std::vector<NameStatusEntry>& entries) {
  std::string text = decode_utf8_lossy(output);
  std::string_view rest = text;
  // The next NUL-ended field; the last one may lack its NUL.
  auto next_field = [&](std::string_view& field) {
    if (rest.empty()) return false;
    size_t end = rest.find('\0');
    field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return true;
  };
  std::string_view status;
  while (next_field(status)) {
    if (status.empty()) continue;
    std::string_view path;
    bool found = next_field(path);
    // The fields R100, old.c and new.c need this second read, which replaces old.c with new.c as
    // the path.
    if (found && (status.front() == 'R' || status.front() == 'C')) found = next_field(path);
    if (!found || path.empty()) {
      return ReadStatus::fail(
          fmt::format("git diff --name-status: status \"{}\" with no path", escape_quoted(status)));
    }
    entries.push_back({std::string(status), std::string(path)});
  }
  return {};
}

ReadStatus parse_porcelain_status(std::string_view output, std::vector<NameStatusEntry>& entries) {
  std::string text = decode_utf8_lossy(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (field.empty()) continue;
    // The shortest valid field is four bytes: two status letters, a space at offset 2 and a
    // one-byte path at offset 3.
    if (field.size() < 4 || field[2] != ' ') {
      return ReadStatus::fail(
          fmt::format("git status: entry \"{}\" has no path", escape_quoted(field)));
    }
    const std::string_view status = field.substr(0, 2);
    entries.push_back({std::string(status), std::string(field.substr(3))});
    // A rename or copy is followed by the field of its source.
    if (status.find_first_of("RC") != std::string_view::npos) {
      size_t source = rest.find('\0');
      rest.remove_prefix(source == std::string_view::npos ? rest.size() : source + 1);
    }
  }
  return {};
}

std::set<std::string> collect_entry_paths(const std::vector<NameStatusEntry>& entries) {
  std::set<std::string> paths;
  for (const NameStatusEntry& entry : entries)
    if (entry.status == "D") paths.insert(entry.path);
  return paths;
}

}  // namespace brackwell
