// The `--paths-from` list on arbitrary bytes: every path it keeps is one
// non-blank line without surrounding white space, and the repository form
// of each is stable.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/index/paths_list.h"
#include "core/support/text.h"
#include "core/workspace/repo_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : parse_paths_list(text)) {
    if (path.empty() || path.find('\n') != std::string::npos) std::abort();
    if (trim_white_space(path) != path) std::abort();
    if (text.find(path) == std::string_view::npos) std::abort();
    const std::string normal = normalize_path_text(path);
    if (normal.find('\\') != std::string::npos) std::abort();
  }
  return 0;
}
