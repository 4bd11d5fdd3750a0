#include "core/workspace/repo_walk.h"

#include <algorithm>

#include "core/derived/listing.h"
#include "core/support/dir_entries.h"
#include "core/support/text.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

bool is_top_level_git(std::string_view rel) {
  return rel == ".git" || rel.starts_with(".git/");
}

struct PendingDir {
  std::string path;
  std::string rel;
};

}  // namespace

void walk_repo_files(const Config& config, const fs::path& root, const fs::path& dir,
                     std::set<std::string>& files) {
  const std::vector<std::string>& exclusions = config.index.resolver_exclusions;
  if (has_excluded_component(root, dir, exclusions)) return;
  auto excluded = [&](std::string_view name) {
    return std::find(exclusions.begin(), exclusions.end(), name) != exclusions.end();
  };

  // Only the entry's own name needs the exclusion test: every component
  // above it was tested on the way down.
  std::vector<PendingDir> stack{{dir.string(), to_repo_relative(root, dir)}};
  while (!stack.empty()) {
    PendingDir current = std::move(stack.back());
    stack.pop_back();
    for (const DirEntry& entry : read_dir_entries(current.path)) {
      std::string name = decode_utf8_lossy(entry.name);
      std::string rel = current.rel.empty() ? name : current.rel + "/" + name;
      if (is_top_level_git(rel) || config.layout.is_in_state_dir(rel) ||
          config.layout.is_in_derived_dir(rel) || excluded(name))
        continue;
      if (entry.type == EntryType::Directory) {
        stack.push_back({current.path + "/" + entry.name, std::move(rel)});
      } else {
        files.insert(std::move(rel));
      }
    }
  }
}

std::set<std::string> list_repo_files(const Config& config, const fs::path& root) {
  std::set<std::string> files;
  walk_repo_files(config, root, root, files);
  return files;
}

std::vector<std::string> collect_existing_relative_paths(const fs::path& root,
                                                         const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  for (const std::string& pattern : patterns) {
    // glob_sorted_paths keeps regular files only.
    for (const fs::path& match : glob_sorted_paths(root, pattern))
      out.push_back(to_repo_relative(root, match));
  }
  return out;
}

}  // namespace brackwell
