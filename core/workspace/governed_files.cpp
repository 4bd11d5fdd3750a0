#include "core/workspace/governed_files.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/support/dir_entries.h"
#include "core/support/text.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

std::string read_link_text(const std::string& path) {
  std::error_code error;
  const fs::path target = fs::read_symlink(path, error);
  return error ? std::string() : decode_utf8_lossy(target.native());
}

class GovernedWalk {
 public:
  GovernedWalk(const std::vector<std::string>& exclusions, const LayoutConfig& layout,
               std::vector<GovernedEntry>& out)
      : exclusions_(exclusions), layout_(layout), out_(out) {}

  // Only an entry's own name needs the exclusion test: the components above
  // it were tested on the way down.
  void walk(const std::string& dir, const std::string& rel) {
    for (const DirEntry& entry : read_dir_entries(dir)) {
      const std::string name = decode_utf8_lossy(entry.name);
      std::string entry_rel = rel.empty() ? name : rel + "/" + name;
      if (is_excluded(name) || layout_.is_in_state_dir(entry_rel)) continue;
      std::string path = dir + "/" + entry.name;
      switch (entry.type) {
        case EntryType::Directory:
          walk(path, entry_rel);
          break;
        case EntryType::Link: {
          std::string target = read_link_text(path);
          out_.push_back({std::move(path), true, std::move(target)});
          break;
        }
        case EntryType::Other:
          out_.push_back({std::move(path), false, {}});
          break;
      }
    }
  }

 private:
  bool is_excluded(std::string_view name) const {
    return std::find(exclusions_.begin(), exclusions_.end(), name) != exclusions_.end();
  }

  const std::vector<std::string>& exclusions_;
  const LayoutConfig& layout_;
  std::vector<GovernedEntry>& out_;
};

// Depth first like GovernedWalk, but judging whole directories.
class EmptyDirectoryWalk {
 public:
  EmptyDirectoryWalk(const std::vector<std::string>& exclusions, const LayoutConfig& layout,
                     bool below_excluded, std::vector<fs::path>& out)
      : exclusions_(exclusions), layout_(layout), below_excluded_(below_excluded), out_(out) {}

  void walk(const std::string& dir, const std::string& rel) {
    std::optional<std::vector<DirEntry>> entries = try_read_dir_entries(dir);
    if (!entries) return;
    std::vector<std::pair<std::string, std::string>> below;
    bool counted = false;
    for (const DirEntry& entry : *entries) {
      const std::string name = decode_utf8_lossy(entry.name);
      std::string entry_rel = rel.empty() ? name : rel + "/" + name;
      if (below_excluded_ || is_excluded(name) || layout_.is_in_state_dir(entry_rel) ||
          layout_.is_in_derived_dir(entry_rel))
        continue;
      counted = true;
      if (entry.type == EntryType::Directory)
        below.emplace_back(dir + "/" + entry.name, std::move(entry_rel));
    }
    if (!counted) out_.emplace_back(dir);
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
  // Every entry below an excluded directory has its component too.
  if (has_excluded_component(root, dir, exclusions)) return out;
  GovernedWalk(exclusions, layout, out).walk(dir.string(), to_repo_relative(root, dir));
  return out;
}

std::vector<fs::path> collect_empty_directories(const fs::path& dir, const fs::path& root,
                                                const std::vector<std::string>& exclusions,
                                                const LayoutConfig& layout) {
  std::vector<fs::path> out;
  // Below an excluded directory every entry has the excluded component.
  const bool below_excluded = has_excluded_component(root, dir, exclusions);
  EmptyDirectoryWalk(exclusions, layout, below_excluded, out)
      .walk(dir.string(), to_repo_relative(root, dir));
  return out;
}

}  // namespace brackwell
