#include "core/index/paths_list.h"

#include "core/support/text.h"

namespace brackwell {

std::vector<std::string> parse_paths_list(std::string_view text) {
  std::vector<std::string> paths;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (!line.empty()) paths.emplace_back(line);
  }
  return paths;
}

}  // namespace brackwell
