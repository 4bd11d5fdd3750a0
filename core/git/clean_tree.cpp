#include "core/git/clean_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/git/git_command.h"
#include "core/support/text.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// A read of git whose answer the user's environment cannot bend.
ProcessOutcome<ProcessResult> run_plain_git(const fs::path& root, std::vector<std::string> args,
                                            std::string input = {}) {
  std::vector<std::string> argv{"-c", "core.fsmonitor=false"};
  for (std::string& arg : args) argv.push_back(std::move(arg));
  ProcessSpec spec = git_read_spec(root, std::move(argv));
  spec.env.emplace_back("GIT_CONFIG_PARAMETERS", std::nullopt);
  spec.env.emplace_back("GIT_CONFIG_COUNT", std::nullopt);
  spec.stdin_data = std::move(input);
  return run_process(spec);
}

struct MarkedEntry {
  std::string path;
  std::string blob;
};

// The index entries that git status does not look at: "h" (assume-unchanged)
// and "S" (skip-worktree) in `ls-files -v`, with their staged blobs.
std::vector<MarkedEntry> marked_entries(std::string_view listing) {
  std::vector<MarkedEntry> marked;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\0', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view record = listing.substr(start, end - start);
    start = end + 1;
    // "<tag> <mode> <blob> <stage>\t<path>"
    const size_t tab = record.find('\t');
    if (tab == std::string_view::npos || record.size() < 2) continue;
    const char tag = record[0];
    const bool assumed = tag >= 'a' && tag <= 'z';
    const bool skipped = tag == 'S' || tag == 's';
    if (!assumed && !skipped) continue;
    std::string_view fields = record.substr(2, tab - 2);
    const size_t first = fields.find(' ');
    const size_t second = fields.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    if (fields.substr(0, first) == "160000") continue;  // a submodule's commit
    marked.push_back({std::string(record.substr(tab + 1)),
                      std::string(fields.substr(first + 1, second - first - 1))});
  }
  return marked;
}

void add_change_line(std::string& listing, std::string_view line) {
  if (!listing.empty()) listing += '\n';
  listing += line;
}

// The marked entries whose file differs from its staged blob, or is gone.
// One whose content cannot be hashed counts as changed: a doubt is never
// read as clean.
void compare_marked(const fs::path& root, std::string& listing) {
  auto entries = run_plain_git(root, {"ls-files", "-v", "-s", "-z"});
  if (!entries || !entries->success()) return;
  std::vector<MarkedEntry> marked = marked_entries(entries->out);
  std::vector<const MarkedEntry*> present;
  std::string paths;
  for (const MarkedEntry& entry : marked) {
    struct stat st;
    if (::lstat((root / entry.path).c_str(), &st) != 0) {
      add_change_line(listing, " D " + entry.path);
    } else if (entry.path.find('\n') != std::string::npos) {
      add_change_line(listing, " M " + entry.path);
    } else {
      present.push_back(&entry);
      paths += entry.path + '\n';
    }
  }
  if (present.empty()) return;
  auto hashed = run_plain_git(root, {"hash-object", "--stdin-paths"}, std::move(paths));
  std::vector<std::string_view> hashes;
  if (hashed && hashed->success()) hashes = split_pieces(hashed->out, '\n');
  for (size_t i = 0; i < present.size(); ++i)
    if (i >= hashes.size() || trim_white_space(hashes[i]) != present[i]->blob)
      add_change_line(listing, " M " + present[i]->path);
}

}  // namespace

ProcessOutcome<TreeChanges> read_tree_changes(const fs::path& root) {
  auto status = run_plain_git(
      root, {"status", "--porcelain=v1", "--untracked-files=normal", "--ignore-submodules=none"});
  if (!status) return std::unexpected(std::move(status.error()));
  TreeChanges changes;
  changes.status = std::move(*status);
  if (!changes.status.success()) return changes;
  changes.listing = trimmed_stdout(changes.status);
  compare_marked(root, changes.listing);
  return changes;
}

// One listing of what git ignores and does not track, whole directories
// as "dir/", instead of a question per path: asking `check-ignore` about
// every path costs time that grows with the square of their number.
std::optional<std::vector<std::string>> find_ignored_untracked(
    const fs::path& root, const std::vector<std::string>& paths,
    const std::vector<std::string>* tracked) {
  std::vector<std::string> ignored;
  // A tracked file is never ignored: only the others need git's answer.
  auto is_tracked = [&](const std::string& path) {
    return tracked && std::binary_search(tracked->begin(), tracked->end(), path);
  };
  if (std::all_of(paths.begin(), paths.end(), is_tracked)) return ignored;
  auto run = run_plain_git(
      root, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard", "--directory"});
  if (!run || !run->success()) return std::nullopt;
  std::unordered_set<std::string_view> files;
  std::unordered_set<std::string_view> dirs;  // without their trailing '/'
  for (std::string_view entry : split_pieces(run->out, '\0')) {
    if (entry.empty()) continue;
    if (entry.ends_with('/'))
      dirs.insert(entry.substr(0, entry.size() - 1));
    else
      files.insert(entry);
  }
  for (const std::string& path : paths) {
    if (is_tracked(path)) continue;
    bool found = files.contains(path);
    for (size_t slash = path.find('/'); !found && slash != std::string::npos;
         slash = path.find('/', slash + 1))
      found = dirs.contains(std::string_view(path).substr(0, slash));
    if (found || dirs.contains(path)) ignored.push_back(path);
  }
  return ignored;
}

std::optional<IndexPaths> list_index_paths(const fs::path& root) {
  auto run = run_plain_git(root, {"ls-files", "-z", "--stage"});
  if (!run || !run->success()) return std::nullopt;
  IndexPaths index;
  for (std::string_view record : split_pieces(run->out, '\0')) {
    // "<mode> <object> <stage>\t<path>"; a gitlink's mode is 160000.
    const size_t tab = record.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view path = record.substr(tab + 1);
    // A conflicted path has an entry per stage, one after the other.
    if (!index.tracked.empty() && index.tracked.back() == path) continue;
    index.tracked.emplace_back(path);
    if (record.starts_with("160000 ")) index.gitlinks.emplace_back(path);
  }
  std::sort(index.tracked.begin(), index.tracked.end());
  return index;
}

}  // namespace brackwell
