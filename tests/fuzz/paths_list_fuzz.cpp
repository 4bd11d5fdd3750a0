// The `--paths-from` list on arbitrary bytes: every path it keeps comes from
// one non-blank line, is plain (relative, no empty, "." or ".." segment, at
// most one trailing '/') and stays the same when read again; a refused list
// keeps no path. The repository form of each kept path is stable. The same
// bytes as a name, quoted as git quotes it (a model written here), unquote
// to themselves, and a list of that one quoted line keeps exactly that name
// when it is a plain UTF-8 path.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/git/quoted_name.h"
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

// git's quote_c_style: the nine letter escapes, every other control byte
// and every byte from 0x7F up as three octal digits.
std::string quote_like_git(std::string_view name) {
  static constexpr std::string_view kLetters = "\aa\bb\tt\nn\vv\ff\rr\"\"\\\\";
  std::string out = "\"";
  for (unsigned char c : name) {
    size_t at = kLetters.find(static_cast<char>(c));
    if (at != std::string_view::npos && at % 2 == 0) {
      out += '\\';
      out += kLetters[at + 1];
    } else if (c < 0x20 || c >= 0x7F) {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void check_quoted_name(std::string_view name) {
  using namespace brackwell;
  const std::string quoted = quote_like_git(name);
  const std::optional<std::string> back = unquote_c_style(quoted);
  if (!back || *back != name) std::abort();
  const PathsList list = parse_paths_list("\xEF\xBB\xBF " + quoted + " \r\n");
  const PlainRepoPath plain = plain_repo_path(name);
  const bool keepable = is_valid_utf8(name) && name.find('\0') == std::string_view::npos &&
                        !plain.refusal && plain.path == name;
  if (keepable && (list.refusal || list.paths != std::vector<std::string>{std::string(name)}))
    std::abort();
  if (!keepable && !list.refusal && (list.paths.size() != 1 || list.paths[0] == name)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const PathsList list = parse_paths_list(text);
  if (list.refusal && (!list.paths.empty() || !list.refusal->starts_with("line "))) std::abort();
  for (const std::string& path : list.paths) {
    if (!is_plain(path)) std::abort();
    const PlainRepoPath again = plain_repo_path(path);
    if (again.refusal || again.path != path) std::abort();
    const std::string normal = normalize_path_text(path);
    if (normal.find('\\') != std::string::npos) std::abort();
  }
  // A line break can only come from a quoted line.
  if (text.find('"') == std::string_view::npos)
    for (const std::string& path : list.paths)
      if (path.find('\n') != std::string::npos) std::abort();
  check_quoted_name(text.substr(0, 64));
  return 0;
}
