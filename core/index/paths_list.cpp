#include "core/index/paths_list.h"

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/portable_path.h"
#include "core/support/text.h"

namespace brackwell {

PathsList parse_paths_list(std::string_view text) {
  PathsList list;
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty()) continue;
    auto path = parse_path_argument(line);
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
  auto text = read_utf8_file_text(file);
  if (!text) {
    return fail(
        CommandError::io(fmt::format("read --paths-from {}: {}", file.string(), text.error())));
  }
  PathsList list = parse_paths_list(*text);
  if (list.refusal)
    return fail(
        CommandError::usage(fmt::format("--paths-from {} {}", file.string(), *list.refusal)));
  return std::move(list.paths);
}

}  // namespace brackwell
