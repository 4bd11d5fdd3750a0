#include "core/support/tree_walk.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <sys/stat.h>

#include "core/support/text.h"

namespace brackwell {

namespace {

struct WalkDirIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const WalkDirIdentity&) const = default;
};

// A batch on the pool wakes every thread of it; a level with fewer
// directories than this is listed sooner on the caller alone.
constexpr size_t kDirsPerBatch = 32;

std::optional<WalkDirIdentity> directory_identity(const std::string& path) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return WalkDirIdentity{st.st_dev, st.st_ino};
}

std::string join_entry(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out += dir;
  if (dir != "/") out += '/';
  out += name;
  return out;
}

struct WalkPendingDir {
  std::string path;
  std::string rel;
  // The indices of this directory and its ancestors among their siblings:
  // the order of these is the depth-first order.
  std::vector<uint32_t> place;
  std::vector<WalkDirIdentity> open;  // with LinkMode::Follow: this one and those above
  size_t node = 0;
};

// What one directory holds for the walk, each with its rank in the walk
// order: its index among the directory's entries, or, taken entries first,
// 0 for those and the index + 1 for directories.
struct ScannedDir {
  std::vector<std::pair<uint32_t, WalkEntry>> taken;
  std::vector<std::pair<uint32_t, WalkPendingDir>> subdirs;
};

// The taken entries and entered directories of one listed directory, in
// rank order, the directories by their node.
struct WalkNode {
  std::vector<std::pair<uint32_t, WalkEntry>> taken;
  std::vector<std::pair<uint32_t, size_t>> children;
};

ScannedDir scan(const WalkPendingDir& dir, const WalkRules& rules) {
  ScannedDir out;
  const std::vector<DirEntry> entries = read_dir_entries(dir.path);
  const bool taken_first = rules.order == WalkOrder::TakenFirst;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const DirEntry& raw = entries[i];
    if (rules.skip_files && raw.type == EntryType::Other) continue;
    WalkEntry entry{join_entry(dir.path, raw.name),
                    join_entry(dir.rel, decode_utf8_lossy(raw.name)), raw.type};
    std::optional<WalkDirIdentity> identity;
    if (rules.links == LinkMode::Follow && entry.type != EntryType::Other) {
      identity = directory_identity(entry.path);
      entry.type = identity ? EntryType::Directory : EntryType::Other;
    }
    const WalkStep step = rules.step(entry);
    if (step == WalkStep::Take) {
      out.taken.emplace_back(taken_first ? 0 : i, std::move(entry));
      if (rules.first_only) {
        // Nothing after it here can come first, nor, taken entries first,
        // any directory here.
        if (taken_first) out.subdirs.clear();
        break;
      }
      continue;
    }
    if (step != WalkStep::Enter || entry.type != EntryType::Directory) continue;
    WalkPendingDir sub{std::move(entry.path), std::move(entry.rel), {}, {}, 0};
    if (identity) {
      if (std::find(dir.open.begin(), dir.open.end(), *identity) != dir.open.end()) continue;
      sub.open = dir.open;
      sub.open.push_back(*identity);
    }
    out.subdirs.emplace_back(taken_first ? i + 1 : i, std::move(sub));
  }
  return out;
}

std::vector<uint32_t> extended(const std::vector<uint32_t>& place, uint32_t index) {
  std::vector<uint32_t> out(place);
  out.push_back(index);
  return out;
}

// Depth-first over the nodes, each node's entries merged by rank.
std::vector<WalkEntry> emit_in_order(std::vector<WalkNode>& nodes, bool first_only) {
  std::vector<WalkEntry> out;
  struct Frame {
    size_t node;
    size_t taken = 0;
    size_t child = 0;
  };
  std::vector<Frame> stack{{0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    WalkNode& node = nodes[frame.node];
    const bool more_taken = frame.taken < node.taken.size();
    const bool more_children = frame.child < node.children.size();
    if (more_taken &&
        (!more_children || node.taken[frame.taken].first < node.children[frame.child].first)) {
      out.push_back(std::move(node.taken[frame.taken++].second));
      if (first_only) break;
    } else if (more_children) {
      stack.push_back({node.children[frame.child++].second});
    } else {
      stack.pop_back();
    }
  }
  return out;
}

}  // namespace

std::string_view WalkEntry::name() const {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string_view(rel)
                                    : std::string_view(rel).substr(slash + 1);
}

std::vector<WalkEntry> walk_tree(std::string dir, std::string rel, const WalkRules& rules,
                                 WorkerPool& pool) {
  while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
  WalkPendingDir base{std::move(dir), std::move(rel), {}, {}, 0};
  if (rules.links == LinkMode::Follow) {
    std::optional<WalkDirIdentity> identity = directory_identity(base.path);
    if (!identity) return {};
    base.open.push_back(*identity);
  }
  std::vector<WalkNode> nodes(1);
  std::optional<std::vector<uint32_t>> first;  // the place of the first entry taken
  std::vector<WalkPendingDir> level;
  level.push_back(std::move(base));
  while (!level.empty()) {
    std::vector<ScannedDir> scanned;
    if (level.size() < kDirsPerBatch) {
      for (const WalkPendingDir& dir : level) scanned.push_back(scan(dir, rules));
    } else {
      scanned = pool.map(level.size(), [&](size_t i) { return scan(level[i], rules); });
    }
    std::vector<WalkPendingDir> next;
    for (size_t i = 0; i < level.size(); ++i) {
      const size_t at = level[i].node;
      for (auto& [index, entry] : scanned[i].taken) {
        if (rules.first_only) {
          std::vector<uint32_t> place = extended(level[i].place, index);
          if (first && !(place < *first)) continue;
          first = std::move(place);
        }
        nodes[at].taken.emplace_back(index, std::move(entry));
      }
      for (auto& [index, sub] : scanned[i].subdirs) {
        sub.place = extended(level[i].place, index);
        if (first && !(sub.place < *first)) continue;
        sub.node = nodes.size();
        nodes.emplace_back();
        nodes[at].children.emplace_back(index, sub.node);
        next.push_back(std::move(sub));
      }
    }
    level = std::move(next);
  }
  return emit_in_order(nodes, rules.first_only);
}

}  // namespace brackwell
