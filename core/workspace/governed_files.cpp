/*
 * Walks a directory of the repository in two ways: one lists the files and links below it, the
 * other finds directories where no entry counts. Both match exclusions against single names and
 * the layout against root-relative paths, and both first ask whether the starting directory
 * already lies under an excluded component. The listing runs on the shared tree walk and worker
 * pool, while the empty-directory search recurses by itself because its verdict needs a
 * directory's full set of entries.
 */
#include "core/workspace/governed_files.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/support/dir_entries.h"
#include "core/support/text.h"
#include "core/support/tree_walk.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// An unreadable link gives the empty string. Invalid bytes are replaced in the result, so it may
// not serve as a path to open.
std::string read_link_text(const std::string& path) {
  std::error_code error;
  const fs::path target = fs::read_symlink(path, error);
  return error ? std::string() : decode_utf8_lossy(target.native());
}

// Depth first like the walk of collect_governed_files, but judging whole
// directories.
class EmptyDirectoryWalk {
 public:
  // Keeps references to the exclusions, the layout and the output vector, so they must outlive the
  // walker.
  EmptyDirectoryWalk(const std::vector<std::string>& exclusions, const LayoutConfig& layout,
                     bool below_excluded, std::vector<fs::path>& out)
      : exclusions_(exclusions), layout_(layout), below_excluded_(below_excluded), out_(out) {}

  void walk(const std::string& dir, const std::string& rel) {
    std::optional<std::vector<DirEntry>> entries = try_read_dir_entries(dir);
    // Returning before the emptiness test keeps an unlistable directory from being reported as
    // empty.
    if (!entries) return;
    std::vector<std::pair<std::string, std::string>> below;
    bool counted = false;
    for (const DirEntry& entry : *entries) {
      // The decoded name is for matching; the path to open is built from the raw entry.name, so a
      // directory whose name is not UTF-8 can still be listed.
      const std::string name = decode_utf8_lossy(entry.name);
      std::string entry_rel = rel.empty() ? name : rel + "/" + name;
      if (below_excluded_ || is_excluded(name) || layout_.is_in_state_dir(entry_rel) ||
          layout_.is_in_derived_dir(entry_rel))
        continue;
      // A subdirectory counts for its parent even when it is empty itself: if a holds just b and b
      // is empty, b is reported and a is not.
      counted = true;
      if (entry.type == EntryType::Directory)
        below.emplace_back(dir + "/" + entry.name, std::move(entry_rel));
    }
    if (!counted) out_.emplace_back(dir);
    // Skipped entries were not queued, so excluded directories are not entered. A directory just
    // reported has nothing queued.
    for (const auto& [path, entry_rel] : below) walk(path, entry_rel);
  }

 private:
  bool is_excluded(std::string_view name) const {
    return std::find(exclusions_.begin(), exclusions_.end(), name) != exclusions_.end();
  }

  const std::vector<std::string>& exclusions_;
  const LayoutConfig& layout_;
  bool below_excluded_;
  std::vector<fs::path>& out_;
};

}  // namespace

std::vector<GovernedEntry> collect_governed_files(const fs::path& dir, const fs::path& root,
                                                  const std::vector<std::string>& exclusions,
                                                  const LayoutConfig& layout) {
  std::vector<GovernedEntry> out;
  // Every entry below an excluded directory has its component too; below
  // dir only an entry's own name needs the test.
  if (has_excluded_component(root, dir, exclusions)) return out;
  WalkRules rules;
  rules.step = [&](const WalkEntry& entry) {
    if (std::find(exclusions.begin(), exclusions.end(), entry.name()) != exclusions.end() ||
        layout.is_in_state_dir(entry.rel))
      return WalkStep::Skip;
    // A link to a directory has type Link, so it is taken as an entry and not followed.
    return entry.type == EntryType::Directory ? WalkStep::Enter : WalkStep::Take;
  };
  for (WalkEntry& entry :
       walk_tree(dir.string(), to_repo_relative(root, dir), rules, shared_worker_pool())) {
    const bool link = entry.type == EntryType::Link;
    // The target must be read before entry.path is moved into the result below.
    std::string target = link ? read_link_text(entry.path) : std::string();
    out.push_back({std::move(entry.path), link, std::move(target)});
  }
  return out;
}

std::vector<fs::path> collect_empty_directories(const fs::path& dir, const fs::path& root,
                                                const std::vector<std::string>& exclusions,
                                                const LayoutConfig& layout) {
  std::vector<fs::path> out;
  // Below an excluded directory every entry has the excluded component.
  const bool below_excluded = has_excluded_component(root, dir, exclusions);
  // When the start lies below an excluded component, no entry counts, so the result is that
  // directory alone, or nothing if it cannot be listed.
  EmptyDirectoryWalk(exclusions, layout, below_excluded, out)
      .walk(dir.string(), to_repo_relative(root, dir));
  return out;
}

}  // namespace brackwell
