/*
 * Collects the paths of files that a compaction plan would rewrite, move or remove, and asks git
 * which of them it ignores and does not track. `change` remembers under the same path what would
 * happen to it, so that the refusal can name the first such file and its fate.
 */
#include "core/compact/ignored_files.h"

#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/git/clean_tree.h"

namespace brackwell {
namespace fs = std::filesystem;

Result<void> refuse_ignored_files(const fs::path& root, const CompactionResult& result) {
  std::vector<std::string> paths;
  std::unordered_map<std::string, std::string_view> change;
  for (const RewrittenFile& file : result.writes) {
    paths.push_back(file.previous_path);
    change.emplace(file.previous_path, file.path == file.previous_path ? "rewrite" : "move");
  }
  // A removed spec's directory goes whole, with whatever git ignores in it.
  for (const std::string& dir : result.removed_directories) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root / fs::path(dir), ec), end; !ec && it != end;
         it.increment(ec)) {
      // A link to a directory is listed as an entry of its own, since the iterator does not go
      // into it.
      if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
      std::string path = it->path().lexically_relative(root).generic_string();
      // emplace copies the path here, so it must come before the move below.
      change.emplace(path, "remove");
      paths.push_back(std::move(path));
    }
  }
  auto ignored = find_ignored_untracked(root, paths, result.tracked ? &*result.tracked : nullptr);
  if (!ignored || ignored->empty()) return {};
  const std::string& first = ignored->front();
  std::string others;
  if (ignored->size() > 1) others = fmt::format(" (and {} more such file(s))", ignored->size() - 1);
  return fail(CommandError::refused(fmt::format(
      "compact: `{}` is a file git ignores, and this plan would {} it{}; `git checkout .` cannot "
      "restore an ignored file. Change it by hand, stop ignoring it, or change the plan; nothing "
      "was written",
      first, change[first], others)));
}

}  // namespace brackwell
