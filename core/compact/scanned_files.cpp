/*
 * Picks, from a set of walked repository paths, the files to handle as text, and cuts out
 * repositories nested in the walk. find_nested_repositories builds a sorted list of outermost
 * directories; nested_repository_of searches that list by bisection, and drop_nested_repositories
 * filters the walk through it. collect_scanned_files judges each path by its name and opens a file
 * only when the name has no extension. No state is kept between calls.
 */
#include "core/compact/scanned_files.h"

#include <algorithm>
#include <array>

#include "core/support/line_blocks.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace {

constexpr std::array<std::string_view, 12> kScannedExtensions = {
    "md", "rs", "sh", "py", "js", "ts", "yml", "tsx", "txt", "toml", "yaml", "json"};

// The comparison is exact and case-sensitive: "md" is accepted, "MD" is not.
bool has_scanned_extension(std::string_view extension) {
  for (std::string_view known : kScannedExtensions)
    if (extension == known) return true;
  return false;
}

// Read a block of whole lines, or a piece of a long one, at a time, so that
// a large file is never held whole; no block cuts a character in two.
bool holds_plain_text(const std::filesystem::path& file) {
  auto reader = LineBlockReader::open(file, LinePieces{});
  if (!reader) return false;
  std::string_view block;
  while (reader->next(block))
    // The NUL test first: it is the cheaper one and decides most binaries.
    if (block.find('\0') != std::string_view::npos || !is_valid_utf8(block)) return false;
  // The loop also ends when reading breaks off, so a file that could be read only in part is not
  // taken for text.
  return !reader->failed();
}

// The directory above a `.git` segment of the path, or nothing.
std::optional<std::string_view> repository_above_git(std::string_view path) {
  for (size_t at = path.find("/.git"); at != std::string_view::npos;
       at = path.find("/.git", at + 1)) {
    // In "vendor/lib/.git/config" the match is at 10 and ends at 15, where a '/' follows, so
    // "vendor/lib" is returned. In "a/.github/x" an 'h' follows and the search goes on.
    const size_t end = at + 5;
    if (end == path.size() || path[end] == '/') return path.substr(0, at);
  }
  return std::nullopt;
}

}  // namespace

bool select_scanned_file(const std::filesystem::path& root, std::string_view path) {
  if (path.ends_with("Cargo.lock") || path.ends_with("package-lock.json")) return false;
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A leading dot starts no extension, so ".gitignore" is judged by its content, as is a name that
  // ends in a dot.
  if (dot != std::string_view::npos && dot > 0) {
    std::string_view extension = name.substr(dot + 1);
    if (!extension.empty()) return has_scanned_extension(extension);
  }
  return holds_plain_text(root / std::filesystem::path(path));
}

std::vector<std::string> find_nested_repositories(const std::set<std::string>& walked,
                                                  const std::vector<std::string>& gitlinks) {
  std::set<std::string> found(gitlinks.begin(), gitlinks.end());
  for (const std::string& path : walked)
    if (auto repository = repository_above_git(path)) found.emplace(*repository);
  // An inner one goes with the outer.
  std::vector<std::string> outer;
  // The set is sorted, so "a" comes before "a/b" and is already in `outer` when the inner one is
  // tested. Appending in this order also keeps `outer` sorted, which the bisection needs.
  for (const std::string& dir : found)
    if (outer.empty() || !nested_repository_of(outer, dir)) outer.push_back(dir);
  return outer;
}

std::optional<std::string_view> nested_repository_of(const std::vector<std::string>& nested,
                                                     std::string_view path) {
  // `nested` must be sorted bytewise. The view returned points into `nested`, not into `path`, so
  // the list must outlive it.
  auto holds = [&](std::string_view dir) -> std::optional<std::string_view> {
    auto at = std::lower_bound(nested.begin(), nested.end(), dir,
                               [](const std::string& a, std::string_view b) { return a < b; });
    if (at != nested.end() && *at == dir) return std::string_view(*at);
    return std::nullopt;
  };
  // Prefixes are tried from the shortest: for "a/b/c", first "a", then "a/b", and the whole path
  // last.
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1))
    if (auto dir = holds(path.substr(0, slash))) return dir;
  return holds(path);
}

std::set<std::string> drop_nested_repositories(std::set<std::string> walked,
                                               const std::vector<std::string>& nested) {
  if (nested.empty()) return walked;
  for (auto it = walked.begin(); it != walked.end();)
    it = nested_repository_of(nested, *it) ? walked.erase(it) : std::next(it);
  return walked;
}

std::vector<std::string> collect_scanned_files(const std::filesystem::path& root,
                                               const std::set<std::string>& walked) {
  std::vector<std::string> out;
  for (const std::string& path : walked)
    if (select_scanned_file(root, path)) out.push_back(path);
  return out;
}

}  // namespace brackwell
