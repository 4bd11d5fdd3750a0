#include "core/workspace/link_guard.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/support/dir_entries.h"
#include "core/support/text.h"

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

struct Pending {
  fs::path path;
  std::string rel;
};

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

Result<void> refuse_escaping_links(const Config& config, const fs::path& root) {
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
  auto escapes = [&](const fs::path& link, fs::path& target) {
    std::error_code link_ec;
    target = fs::canonical(link, link_ec);
    return !link_ec && !is_within(canonical_root, target);
  };

  std::vector<Pending> stack;
  stack.push_back({root, ""});
  std::vector<Pending> subdirs;
  while (!stack.empty()) {
    Pending dir = std::move(stack.back());
    stack.pop_back();
    subdirs.clear();
    for (const DirEntry& entry : read_dir_entries(dir.path.string())) {
      fs::path path = dir.path / entry.name;
      const bool is_link = entry.type == EntryType::Link;
      std::string name = decode_utf8_lossy(entry.name);
      std::string rel = dir.rel.empty() ? name : dir.rel + "/" + name;
      fs::path target;
      if (is_link && is_guarded(rel)) {
        if (escapes(path, target)) return fail(CommandError::refused(guarded_message(rel, target)));
        continue;
      }
      if (name == ".git" ||
          std::find(exclusions.begin(), exclusions.end(), name) != exclusions.end())
        continue;
      if (is_link) {
        if (escapes(path, target))
          return fail(CommandError::refused(escaping_message(rel, target)));
        continue;
      }
      if (is_guard_dir(rel)) continue;
      if (entry.type == EntryType::Directory) subdirs.push_back({std::move(path), std::move(rel)});
    }
    // Reversed, so that the stack hands the directories back in name order.
    std::move(subdirs.rbegin(), subdirs.rend(), std::back_inserter(stack));
  }
  return {};
}

}  // namespace brackwell
