#include "core/workspace/source_files.h"

#include <algorithm>
#include <array>
#include <utility>

#include <sys/stat.h>

#include "core/support/dir_entries.h"
#include "core/support/text.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 8> kSourceExtensions = {"rs",  "ts", "tsx", "js",
                                                               "jsx", "go", "py",  "sh"};

using DirIdentity = std::pair<dev_t, ino_t>;

// One open directory of the walk.
struct Frame {
  std::string path;
  std::string rel;
  DirIdentity identity;
  std::vector<DirEntry> entries;
  size_t next = 0;
};

}  // namespace

std::string_view file_extension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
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
                          std::vector<fs::path>& out) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // The directories above dir are tested here once; below it only each
  // entry's own name needs the component test.
  if (is_walk_excluded(root, dir, exclusions, layout)) return;
  auto excluded = [&](std::string_view name, std::string_view rel) {
    return std::find(exclusions.begin(), exclusions.end(), name) != exclusions.end() ||
           layout.is_in_state_dir(rel) || layout.is_in_derived_dir(rel);
  };
  std::string base = dir.string();
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();

  std::vector<Frame> open;
  open.push_back(
      {base, to_repo_relative(root, dir), {st.st_dev, st.st_ino}, read_dir_entries(base)});
  while (!open.empty()) {
    Frame& frame = open.back();
    if (frame.next == frame.entries.size()) {
      open.pop_back();
      continue;
    }
    const DirEntry& entry = frame.entries[frame.next++];
    std::string name = decode_utf8_lossy(entry.name);
    std::string rel = frame.rel.empty() ? name : frame.rel + "/" + name;
    if (excluded(name, rel)) continue;
    std::string path = frame.path == "/" ? "/" + entry.name : frame.path + "/" + entry.name;
    bool is_dir = entry.type == EntryType::Directory;
    if (is_dir || entry.type == EntryType::Link) {
      is_dir = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (!is_dir) {
      if (has_source_extension(name)) out.emplace_back(std::move(path));
      continue;
    }
    DirIdentity identity{st.st_dev, st.st_ino};
    bool on_path = std::any_of(open.begin(), open.end(),
                               [&](const Frame& f) { return f.identity == identity; });
    if (on_path) continue;
    std::vector<DirEntry> entries = read_dir_entries(path);
    open.push_back({std::move(path), std::move(rel), identity, std::move(entries)});
  }
}

}  // namespace brackwell
