/*
 * Walks a specs directory once and returns the sorted names of the entries that hold a spec.md; a
 * listing that fails partway gives an error, not a partial list.
 */
#include "core/compile/spec_dirs.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/support/text.h"

namespace brackwell {

Result<std::vector<std::string>> list_spec_dirs(const std::filesystem::path& specs_dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator it(specs_dir, error);
  if (error)
    return fail(CommandError::io(
        fmt::format("cannot read specs dir {}: {}", specs_dir.string(), error.message())));
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // Kept apart from `error`: an entry without a spec.md may set this one and is skipped, while
    // `error` still tells after the loop whether the listing itself failed.
    std::error_code kind_error;
    if (!fs::is_regular_file(it->path() / "spec.md", kind_error)) continue;
    names.push_back(decode_utf8_lossy(it->path().filename().native()));
  }
  if (error)
    return fail(CommandError::io(
        fmt::format("cannot read specs dir {}: {}", specs_dir.string(), error.message())));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brackwell
