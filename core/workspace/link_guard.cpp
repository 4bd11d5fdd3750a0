#include "core/workspace/link_guard.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/derived/listing.h"
#include "core/support/text.h"
#include "core/support/tree_walk.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

std::string_view strip_guard_dir(std::string_view dir) {
  while (dir.starts_with("./")) dir.remove_prefix(2);
  while (dir.ends_with('/')) dir.remove_suffix(1);
  return dir;
}

bool is_within(const fs::path& root, const fs::path& target) {
  auto r = root.begin();
  auto t = target.begin();
  for (; r != root.end(); ++r, ++t) {
    if (t == target.end() || *r != *t) return false;
  }
  return true;
}

std::string guarded_message(std::string_view rel, const fs::path& target) {
  return fmt::format(
      "refused to read the repository: '{}' is a link to {}, outside it, and the derived tree or "
      "a governed file beside it is read through that link (spec 147). It is refused on read as "
      "well as on write, because a verdict read through it would judge content the repository "
      "does not hold; nothing was written. Remove the link or point it inside the repository (a "
      "link there that stays inside is spec 127's to judge, on write)",
      rel, target.string());
}

std::string escaping_message(std::string_view rel, const fs::path& target) {
  return fmt::format(
      "refused to read the repository: '{}' is a link to {}, outside it (spec 144). A governed "
      "read through it would judge content the repository does not hold; remove the link or "
      "point it inside the repository",
      rel, target.string());
}

}  // namespace

bool leads_outside(const fs::path& resolved_root, const fs::path& path) {
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  return !ec && !is_within(resolved_root, target);
}

namespace {

// The first link on the way from root down to rel (rel included) that leads
// outside resolved_root: its path from root and its target. The walk stops
// at the first component that does not exist.
std::optional<std::pair<std::string, fs::path>> find_link_out_on_path(const fs::path& resolved_root,
                                                                      const fs::path& root,
                                                                      std::string_view rel) {
  std::string walked;
  for (std::string_view segment : split_pieces(rel, '/')) {
    if (segment.empty() || segment == ".") continue;
    if (!walked.empty()) walked += '/';
    walked += segment;
    const fs::path path = root / walked;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    if (!fs::is_symlink(status) || !leads_outside(resolved_root, path)) continue;
    return std::pair{walked, fs::canonical(path, ec)};
  }
  return std::nullopt;
}

}  // namespace

Result<void> refuse_escaping_link_on_path(const fs::path& resolved_root, const fs::path& root,
                                          std::string_view rel) {
  if (auto link = find_link_out_on_path(resolved_root, root, rel))
    return fail(CommandError::refused(escaping_message(link->first, link->second)));
  return {};
}

std::vector<fs::path> glob_repository_files(const fs::path& root, std::string_view pattern) {
  std::vector<fs::path> paths = glob_sorted_paths(root, pattern);
  std::error_code ec;
  fs::path resolved_root = fs::canonical(root, ec);
  if (ec) resolved_root = root;
  std::erase_if(paths, [&](const fs::path& path) { return leads_outside(resolved_root, path); });
  return paths;
}

std::vector<std::string> collect_link_guard_roots(const LayoutConfig& layout) {
  std::vector<std::string> out;
  for (std::string_view dir :
       {std::string_view(layout.derived_dir), std::string_view(layout.state_dir)}) {
    std::string_view stripped = strip_guard_dir(dir);
    if (stripped.empty() || stripped == ".") continue;
    out.emplace_back(stripped);
  }
  return out;
}

// The directories of one depth are listed side by side on the pool; the
// refusal reported is the one the depth-first walk meets first, whatever the
// thread count.
Result<void> refuse_escaping_links(const Config& config, const fs::path& root, WorkerPool& pool) {
  std::error_code ec;
  fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return {};
  const std::vector<std::string> guard_dirs = collect_link_guard_roots(config.layout);
  const std::vector<std::string>& exclusions = config.index.resolver_exclusions;

  auto is_guarded = [&](std::string_view rel) {
    return std::any_of(guard_dirs.begin(), guard_dirs.end(), [&](const std::string& dir) {
      return dir == rel || (dir.size() > rel.size() && std::string_view(dir).starts_with(rel) &&
                            dir[rel.size()] == '/');
    });
  };
  auto is_guard_dir = [&](std::string_view rel) {
    return std::find(guard_dirs.begin(), guard_dirs.end(), rel) != guard_dirs.end();
  };
  // A directory's own links are judged before anything below it.
  WalkRules rules;
  rules.order = WalkOrder::TakenFirst;
  rules.first_only = true;
  rules.step = [&](const WalkEntry& entry) {
    const bool is_link = entry.type == EntryType::Link;
    if (!is_link && entry.type != EntryType::Directory) return WalkStep::Skip;
    // A link at a guarded directory or above one is judged whatever its name.
    if (!(is_link && is_guarded(entry.rel))) {
      std::string_view name = entry.name();
      if (name == ".git" ||
          std::find(exclusions.begin(), exclusions.end(), name) != exclusions.end())
        return WalkStep::Skip;
    }
    if (is_link) return leads_outside(canonical_root, entry.path) ? WalkStep::Take : WalkStep::Skip;
    return is_guard_dir(entry.rel) ? WalkStep::Skip : WalkStep::Enter;
  };
  std::vector<WalkEntry> refused = walk_tree(root.string(), "", rules, pool);
  if (refused.empty()) return {};
  const WalkEntry& link = refused.front();
  const fs::path target = fs::canonical(link.path, ec);
  return fail(CommandError::refused(is_guarded(link.rel) ? guarded_message(link.rel, target)
                                                         : escaping_message(link.rel, target)));
}

Result<void> refuse_escaping_links(const Config& config, const fs::path& root) {
  return refuse_escaping_links(config, root, shared_worker_pool());
}

Result<void> refuse_escaping_derived_dir(const Config& config, const fs::path& root) {
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return {};
  if (auto link =
          find_link_out_on_path(canonical_root, root, strip_guard_dir(config.layout.derived_dir)))
    return fail(CommandError::refused(guarded_message(link->first, link->second)));
  return {};
}

}  // namespace brackwell
