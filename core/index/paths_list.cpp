/*
 * Parses a list of paths, one per line, and refuses it as a whole if one entry is bad. Each line
 * is trimmed, unquoted if it is quoted, and then passed to parse_path_argument. The parser puts a
 * refusal in its result, and the file reader turns that into an error after checking the count.
 */
#include "core/index/paths_list.h"

#include <fmt/format.h>

#include "core/git/quoted_name.h"
#include "core/support/portable_path.h"
#include "core/support/request_bounds.h"
#include "core/support/text.h"
#include "core/support/utf8.h"

namespace brackwell {

namespace {

// A line as git writes a name: in its quoted form when it opens and ends
// with a double quote (what `git diff --name-only` prints for a name with
// bytes outside printable ASCII), else as it stands.
std::optional<std::string> listed_name(std::string_view line, std::string& refusal) {
  // The size test keeps a lone double quote from serving as both the opening and the closing one;
  // it is taken as a plain name.
  if (!(line.size() >= 2 && line.front() == '"' && line.back() == '"')) return std::string(line);
  std::optional<std::string> name = unquote_c_style(line);
  if (!name) {
    refusal = fmt::format("'{}' is quoted but not as git quotes a name", line);
  } else if (!is_valid_utf8(*name) || name->find('\0') != std::string::npos) {
    refusal = fmt::format("'{}' is not a UTF-8 name once unquoted", line);
    name.reset();
  }
  return name;
}

}  // namespace

PathsList parse_paths_list(std::string_view text, size_t max_paths) {
  PathsList list;
  size_t number = 0;
  // A byte-order mark that an editor put before the first line.
  text = drop_byte_order_mark(text);
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Trimmed before unquoting, so blanks inside the quotes survive this step.
    line = trim_white_space(line);
    if (line.empty()) continue;
    // Past the limit the loop only counts. With max_paths 2 and four names, the third empties
    // paths and count ends at 4.
    if (++list.count > max_paths) {
      list.paths.clear();
      continue;
    }
    std::string refusal;
    std::optional<std::string> name = listed_name(line, refusal);
    if (!name) {
      list.refusal = fmt::format("line {}: {}", number, refusal);
      list.paths.clear();
      return list;
    }
    auto path = parse_path_argument(*name);
    if (!path) {
      list.refusal = fmt::format("line {}: {}", number, path.error());
      list.paths.clear();
      return list;
    }
    list.paths.push_back(std::move(*path));
  }
  return list;
}

Result<std::vector<std::string>> read_paths_list_file(const std::filesystem::path& file) {
  std::string text;
  const OutsideDocument list_document{
      kPathsListDocument, "--paths-from " + file.string(), kMaxPathsListBytes,
      [&file](std::string_view reason) {
        return CommandError::io(fmt::format("read --paths-from {}: {}", file.string(), reason));
      }};
  if (auto read = read_outside_document(file, list_document, text); !read)
    return fail(std::move(read.error()));
  PathsList list = parse_paths_list(text);
  // Must come before the paths are returned: a list over the limit has empty paths and no refusal,
  // and would pass for an empty one. A refused line lies within the limit, so this check does not
  // hide it.
  if (auto counted = check_entry_count(kPathsListDocument, "paths", list.count, kMaxPathsListPaths);
      !counted)
    return fail(std::move(counted.error()));
  if (list.refusal)
    return fail(
        CommandError::usage(fmt::format("--paths-from {} {}", file.string(), *list.refusal)));
  return std::move(list.paths);
}

}  // namespace brackwell
