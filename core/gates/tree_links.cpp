/*
 * Finds the symbolic links of a tree and works out which other paths lead to the same file. Links
 * come either from a revision, where a link blob's content is its text, or from the working tree,
 * where the text is read off the disk. Both routes pass the text through resolve_link_target and
 * leave out a link that gives no repository path. link_aliases walks such a list backwards, from a
 * path to the links that reach it.
 */
#include "core/gates/tree_links.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <sys/stat.h>

#include "core/gates/couple_snapshot.h"
#include "core/git/tree_export.h"
#include "core/support/portable_path.h"

namespace brackwell {

// Works on the text alone, with no look at the disk: the link's own name is dropped from `path`
// and `text` is walked on from the directory left. From `a/b/link`, the text `../c` gives `a/c`. A
// result without parts, such as `.` in a link at the root, is no target either.
std::optional<std::string> resolve_link_target(std::string_view path, std::string_view text) {
  if (text.empty() || text.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  auto walk = [&](std::string_view rest, bool drop_last) {
    while (!rest.empty()) {
      size_t slash = rest.find('/');
      std::string_view part = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (drop_last && slash == std::string_view::npos) break;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        // A `..` with nothing left to remove would climb above the repository root, so the whole
        // walk fails instead of stopping at the root.
        if (parts.empty()) return false;
        parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
    return true;
  };
  if (!walk(path, true) || !walk(text, false) || parts.empty()) return std::nullopt;
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::vector<std::string> link_aliases(const std::vector<TreeLink>& links, std::string_view path) {
  std::vector<std::string> found;
  std::vector<std::string> work{std::string(path)};
  // A link to a link is the same file again; a cycle is cut by the bound.
  for (int step = 0; step < 8 && !work.empty(); ++step) {
    std::vector<std::string> next;
    for (const std::string& current : work) {
      for (const TreeLink& link : links) {
        const std::string_view target = link.target;
        // The path must be the target itself or lie below it; the test for the slash keeps a
        // target `src/lib` from matching `src/library`. With a link `docs` to `src/lib`,
        // `src/lib/a.c` becomes `docs/a.c`.
        if (current != target && !(current.size() > target.size() && current.starts_with(target) &&
                                   current[target.size()] == '/'))
          continue;
        std::string alias = link.path + current.substr(target.size());
        // Dropping known names ends a plain loop, but a link `a/b` to `a` turns `a/x` into
        // `a/b/x`, then `a/b/b/x`, a new name each round, which only the step bound stops.
        if (alias == path || std::find(found.begin(), found.end(), alias) != found.end()) continue;
        found.push_back(alias);
        next.push_back(std::move(alias));
      }
    }
    work = std::move(next);
  }
  return found;
}

Result<std::vector<TreeLink>> read_listing_links(const std::filesystem::path& root,
                                                 const std::vector<TreeBlob>& blobs,
                                                 const std::filesystem::path& spool_dir) {
  std::vector<TreeBlob> wanted;
  for (const TreeBlob& blob : blobs)
    if (blob.link) wanted.push_back(blob);
  std::vector<TreeLink> links;
  auto sink = [&](const TreeBlob& blob, std::string content) {
    if (auto target = resolve_link_target(blob.path, content))
      links.push_back({blob.path, std::move(*target)});
    return ReadStatus();
  };
  if (auto streamed = stream_blobs(root, wanted, sink, spool_dir); !streamed)
    return fail(std::move(streamed.error()));
  return links;
}

Result<std::vector<TreeLink>> read_revision_links(const std::filesystem::path& root,
                                                  std::string_view revision,
                                                  const std::filesystem::path& spool_dir) {
  auto blobs = list_tree_blobs(root, revision);
  if (!blobs) return fail(history_error(blobs.error()));
  return read_listing_links(root, *blobs, spool_dir);
}

namespace {

// The text of the link at `path` in the working tree, when it is a link
// reached through real directories only.
std::optional<std::string> read_worktree_link(const std::filesystem::path& root,
                                              std::string_view path) {
  if (check_portable_path(path)) return std::nullopt;
  const std::filesystem::path file = root / path;
  struct stat info {};
  // Most paths are no link: one look each.
  if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  // A link above it would make the path another file's.
  std::filesystem::path current = root;
  const std::filesystem::path relative(path);
  // The last part is the link itself and is left out: for `a/b/link`, `a` and `a/b` are looked at.
  // lstat does not follow links, so a linked directory fails the S_ISDIR test.
  for (auto part = relative.begin(); std::next(part) != relative.end(); ++part) {
    current /= *part;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::path text = std::filesystem::read_symlink(file, ec);
  if (ec) return std::nullopt;
  return text.native();
}

}  // namespace

Result<std::vector<TreeLink>> read_worktree_links(const std::filesystem::path& root,
                                                  const std::vector<std::string>& changed_paths) {
  auto blobs = list_tree_blobs(root, "HEAD");
  if (!blobs) return fail(history_error(blobs.error()));
  // The set holds views into `changed_paths` and `*blobs`, so both must outlive it. A path named
  // by both is looked at once, and the links come out in bytewise path order.
  std::set<std::string_view> paths(changed_paths.begin(), changed_paths.end());
  for (const TreeBlob& blob : *blobs) paths.insert(blob.path);
  std::vector<TreeLink> links;
  for (std::string_view path : paths) {
    auto text = read_worktree_link(root, path);
    if (!text) continue;
    if (auto target = resolve_link_target(path, *text))
      links.push_back({std::string(path), std::move(*target)});
  }
  return links;
}

}  // namespace brackwell
