#include "core/workspace/repo_walk.h"

#include <algorithm>

#include "core/derived/listing.h"
#include "core/support/tree_walk.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

bool is_top_level_git(std::string_view rel) {
  return rel == ".git" || rel.starts_with(".git/");
}

}  // namespace

void walk_repo_files(const Config& config, const fs::path& root, const fs::path& dir,
                     std::set<std::string>& files) {
  const std::vector<std::string>& exclusions = config.index.resolver_exclusions;
  if (has_excluded_component(root, dir, exclusions)) return;
  // Only the entry's own name needs the exclusion test: every component
  // above it was tested on the way down.
  WalkRules rules;
  rules.step = [&](const WalkEntry& entry) {
    if (is_top_level_git(entry.rel) || config.layout.is_in_state_dir(entry.rel) ||
        config.layout.is_in_derived_dir(entry.rel) ||
        std::find(exclusions.begin(), exclusions.end(), entry.name()) != exclusions.end())
      return WalkStep::Skip;
    return entry.type == EntryType::Directory ? WalkStep::Enter : WalkStep::Take;
  };
  for (WalkEntry& entry :
       walk_tree(dir.string(), to_repo_relative(root, dir), rules, shared_worker_pool()))
    files.insert(std::move(entry.rel));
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
