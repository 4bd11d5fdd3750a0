#include "core/workspace/repo_paths.h"

#include <string_view>

#include "core/support/text.h"

namespace brackwell {
namespace fs = std::filesystem;

std::vector<std::string> collect_path_components(const fs::path& path) {
  std::string_view text = path.native();
  std::vector<std::string> out;
  size_t pos = 0;
  if (!text.empty() && text[0] == '/') {
    out.emplace_back("/");
    pos = 1;
  }
  while (pos < text.size()) {
    size_t end = text.find('/', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    if (part == "." && !out.empty()) continue;
    out.push_back(decode_utf8_lossy(part));
  }
  return out;
}

std::string to_repo_relative(const fs::path& root, const fs::path& path) {
  std::vector<std::string> base = collect_path_components(root);
  std::vector<std::string> parts = collect_path_components(path);
  size_t skip = 0;
  if (base.size() <= parts.size()) {
    skip = base.size();
    for (size_t i = 0; i < base.size(); ++i) {
      if (base[i] != parts[i]) {
        skip = 0;
        break;
      }
    }
  }
  std::string out;
  for (size_t i = skip; i < parts.size(); ++i) {
    if (i > skip) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace brackwell
