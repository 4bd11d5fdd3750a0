#include "core/workspace/link_guard.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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
  std::vector<uint32_t> place;  // indices among siblings, from the root down
};

struct Scanned {
  std::optional<CommandError> refusal;
  std::vector<Pending> subdirs;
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

bool leads_outside(const fs::path& resolved_root, const fs::path& path) {
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  return !ec && !is_within(resolved_root, target);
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

// The walk goes a level at a time, the directories of one level listed side
// by side on the pool. Each directory has its place in the order a
// depth-first walk in name order would visit it (the indices of its
// ancestors among their siblings), so the refusal reported is the one that
// walk would meet first, whatever the thread count.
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
  auto escapes = [&](const fs::path& link, fs::path& target) {
    std::error_code link_ec;
    target = fs::canonical(link, link_ec);
    return !link_ec && !is_within(canonical_root, target);
  };
  // One directory's entries: its first refusal, else the directories below it.
  auto scan = [&](const Pending& dir) {
    Scanned out;
    for (const DirEntry& entry : read_dir_entries(dir.path.string())) {
      const bool is_link = entry.type == EntryType::Link;
      if (!is_link && entry.type != EntryType::Directory) continue;
      fs::path path = dir.path / entry.name;
      std::string name = decode_utf8_lossy(entry.name);
      std::string rel = dir.rel.empty() ? name : dir.rel + "/" + name;
      fs::path target;
      if (is_link && is_guarded(rel)) {
        if (escapes(path, target)) {
          out.refusal = CommandError::refused(guarded_message(rel, target));
          return out;
        }
        continue;
      }
      if (name == ".git" ||
          std::find(exclusions.begin(), exclusions.end(), name) != exclusions.end())
        continue;
      if (is_link) {
        if (escapes(path, target)) {
          out.refusal = CommandError::refused(escaping_message(rel, target));
          return out;
        }
        continue;
      }
      if (is_guard_dir(rel)) continue;
      out.subdirs.push_back({std::move(path), std::move(rel), {}});
    }
    return out;
  };

  std::optional<CommandError> first;
  std::vector<uint32_t> first_place;
  std::vector<Pending> level;
  level.push_back({root, "", {}});
  while (!level.empty()) {
    std::vector<Scanned> scanned = pool.map(level.size(), [&](size_t i) { return scan(level[i]); });
    std::vector<Pending> next;
    for (size_t i = 0; i < level.size(); ++i) {
      if (first && level[i].place > first_place) continue;
      if (scanned[i].refusal) {
        first = std::move(scanned[i].refusal);
        first_place = std::move(level[i].place);
        continue;
      }
      for (size_t j = 0; j < scanned[i].subdirs.size(); ++j) {
        Pending& sub = scanned[i].subdirs[j];
        sub.place = level[i].place;
        sub.place.push_back(static_cast<uint32_t>(j));
        next.push_back(std::move(sub));
      }
    }
    level = std::move(next);
  }
  if (first) return fail(std::move(*first));
  return {};
}

Result<void> refuse_escaping_links(const Config& config, const fs::path& root) {
  return refuse_escaping_links(config, root, shared_worker_pool());
}

}  // namespace brackwell
