/*
 * Joins the configured derived directory to the repository root once the text has shown at least
 * one segment other than an empty one or `.`; otherwise it returns a config error.
 */
#include "core/derived/derived_dir.h"

#include <fmt/format.h>

namespace brackwell {

Result<std::filesystem::path> derived_dir_path(const std::filesystem::path& root,
                                               std::string_view derived_dir) {
  bool names_a_directory = false;
  // The `<=` gives an empty text one pass, with an empty segment. For "./." `start` goes 0, 2, 4:
  // both segments are ".", and the loop ends with no directory named.
  for (size_t start = 0; start <= derived_dir.size();) {
    size_t end = derived_dir.find('/', start);
    if (end == std::string_view::npos) end = derived_dir.size();
    std::string_view segment = derived_dir.substr(start, end - start);
    if (!segment.empty() && segment != ".") names_a_directory = true;
    start = end + 1;
  }
  if (!names_a_directory)
    return fail(CommandError::config(fmt::format(
        "layout.derived_dir '{}' names the repository root: compile, index and attest prune "
        "the derived tree and would prune the repository's own files. Use a relative path of "
        "plain segments, such as '.derived'",
        derived_dir)));
  return root / std::filesystem::path(derived_dir);
}

}  // namespace brackwell
