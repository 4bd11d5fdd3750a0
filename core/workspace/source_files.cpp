/*
 * Picks out source files by extension and location, and gathers those below a directory.
 * collect_source_files first puts the starting directory through is_walk_excluded, then gives
 * walk_tree a step callback that skips, enters or takes each entry. The exclusions and the layout
 * come from the caller, and nothing is kept between calls.
 */
#include "core/workspace/source_files.h"

#include <algorithm>
#include <array>

#include "core/support/tree_walk.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 8> kSourceExtensions = {"rs",  "ts", "tsx", "js",
                                                               "jsx", "go", "py",  "sh"};

}  // namespace

std::string_view file_extension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A leading dot belongs to the name: ".bashrc" gives nothing, while "a.test.ts" gives "ts". The
  // result is a view into path, so path must outlive it.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool has_source_extension(std::string_view path) {
  std::string_view extension = file_extension(path);
  return std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) !=
         kSourceExtensions.end();
}

bool is_walk_excluded(const fs::path& root, const fs::path& path,
                      const std::vector<std::string>& exclusions, const LayoutConfig& layout) {
  if (has_excluded_component(root, path, exclusions)) return true;
  std::string rel = to_repo_relative(root, path);
  return layout.is_in_state_dir(rel) || layout.is_in_derived_dir(rel);
}

void collect_source_files(const fs::path& dir, const fs::path& root,
                          const std::vector<std::string>& exclusions, const LayoutConfig& layout,
                          std::vector<fs::path>& out, WorkerPool& pool) {
  // The directories above dir are tested here once; below it only each
  // entry's own name needs the component test.
  if (is_walk_excluded(root, dir, exclusions, layout)) return;
  WalkRules rules;
  rules.links = LinkMode::Follow;
  rules.step = [&](const WalkEntry& entry) {
    // Skipping a directory here drops all that lies below it, which is why an entry's parents need
    // no second look. Exclusions are compared with the whole name, so "dist" does not exclude
    // "dist2".
    if (std::find(exclusions.begin(), exclusions.end(), entry.name()) != exclusions.end() ||
        layout.is_in_state_dir(entry.rel) || layout.is_in_derived_dir(entry.rel))
      return WalkStep::Skip;
    if (entry.type == EntryType::Directory) return WalkStep::Enter;
    return has_source_extension(entry.name()) ? WalkStep::Take : WalkStep::Skip;
  };
  for (WalkEntry& entry : walk_tree(dir.string(), to_repo_relative(root, dir), rules, pool))
    out.emplace_back(std::move(entry.path));
}

}  // namespace brackwell
