// The `--paths-from` list on arbitrary bytes: every path it keeps comes from
// one non-blank line, is plain (relative, no empty, "." or ".." segment, at
// most one trailing '/') and stays the same when read again; a refused list
// keeps no path. The repository form of each kept path is stable.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/index/paths_list.h"
#include "core/support/portable_path.h"
#include "core/support/text.h"  // split_pieces
#include "core/workspace/repo_paths.h"

namespace {

bool is_plain(std::string_view path) {
  if (path.empty() || path.starts_with('/')) return false;
  if (path.ends_with('/')) path.remove_suffix(1);
  for (std::string_view segment : brackwell::split_pieces(path, '/'))
    if (segment.empty() || segment == "." || segment == "..") return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const PathsList list = parse_paths_list(text);
  if (list.refusal && (!list.paths.empty() || !list.refusal->starts_with("line "))) std::abort();
  for (const std::string& path : list.paths) {
    if (path.find('\n') != std::string::npos) std::abort();
    if (!is_plain(path)) std::abort();
    const PlainRepoPath again = plain_repo_path(path);
    if (again.refusal || again.path != path) std::abort();
    const std::string normal = normalize_path_text(path);
    if (normal.find('\\') != std::string::npos) std::abort();
  }
  return 0;
}
