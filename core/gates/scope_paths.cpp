/*
 * Turns the paths of a scope request into one sorted list in which no path appears twice and no
 * two roles overlap. Each path goes through validate_scope_path into a container for its role,
 * which merges repeats only after normalising. The role groups are then checked against each other
 * with binary searches, which rely on the containers' bytewise order. The first refusal ends the
 * work, so a caller gets either the whole list or one usage error.
 */
#include "core/gates/scope_paths.h"

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/support/portable_path.h"
#include "core/workspace/path_bypass.h"

namespace brackwell {
namespace {

// Binary search, so `sorted` must be in bytewise order; an absent path gives nullopt rather than
// an insertion point.
std::optional<size_t> sorted_position_of(std::span<const std::string_view> sorted,
                                         std::string_view path) {
  auto found = std::lower_bound(sorted.begin(), sorted.end(), path);
  if (found == sorted.end() || *found != path) return std::nullopt;
  return static_cast<size_t>(found - sorted.begin());
}

// One role's paths, bytewise, each once.
struct RoleGroup {
  ScopeRole role;
  std::vector<std::string_view> paths;
};

}  // namespace

bool paths_overlap(std::string_view a, std::string_view b) {
  return match_path_pattern(a, b) || match_path_pattern(b, a);
}

void find_overlapping_paths(std::span<const std::string_view> sorted, std::string_view path,
                            std::vector<size_t>& out) {
  // Cleared here so that callers can reuse one buffer across calls.
  out.clear();
  // The paths that cover `path` are its proper prefixes that end just before
  // or just after one of its '/'; they sort before it, shortest first.
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    // For "a/b/c" this looks up "a", "a/", "a/b" and "a/b/". For "a/b/" the last length would be
    // the whole path, which is skipped here and looked up once below.
    for (const size_t length : {slash, slash + 1}) {
      if (length >= path.size()) continue;
      if (auto at = sorted_position_of(sorted, path.substr(0, length))) out.push_back(*at);
    }
  }
  if (auto at = sorted_position_of(sorted, path)) out.push_back(*at);
  // What lies below it is one run of the sorted paths.
  const std::string below = path.ends_with('/') ? std::string(path) : std::string(path) + "/";
  // Searching from "a/b/" rather than "a/b" steps over siblings such as "a/b-c", which sort
  // between the two because '-' is below '/'.
  for (auto it = std::lower_bound(sorted.begin(), sorted.end(), std::string_view(below));
       it != sorted.end() && it->starts_with(below); ++it)
    out.push_back(static_cast<size_t>(it - sorted.begin()));
  // A path ending in '/' is found by its own lookup and again as the first of the run below it.
  // The two positions are neighbours, so unique is enough.
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// plain_repo_path alone decides acceptance; the checks after it only choose the wording. The empty
// test must precede front(), and "/../a" is reported as absolute because that test comes before
// the '..' one.
Result<std::string> validate_scope_path(std::string_view path) {
  PlainRepoPath plain = plain_repo_path(path);
  if (!plain.refusal) return std::move(plain.path);
  if (path.empty()) return fail(CommandError::usage("a scope path may not be empty"));
  if (path.front() == '/')
    return fail(CommandError::usage(
        fmt::format("scope path '{}' is absolute: paths are repo-relative", path)));
  if (!stays_in_repository(path))
    return fail(CommandError::usage(fmt::format("scope path '{}' carries a '..' segment", path)));
  return fail(CommandError::usage(fmt::format("scope path '{}' {}", path, *plain.refusal)));
}

Result<std::vector<NormalizedScopePath>> validate_scope_request(const ScopeRequest& request) {
  if (request.mutable_paths.empty() && request.shared.empty() && request.read_only.empty())
    return fail(
        CommandError::usage("a scope names at least one path across mutable, shared or readOnly"));

  std::set<std::string> mutable_paths;
  for (const std::string& path : request.mutable_paths) {
    auto plain = validate_scope_path(path);
    if (!plain) return fail(std::move(plain.error()));
    mutable_paths.insert(std::move(*plain));
  }
  std::set<std::string> read_only;
  for (const std::string& path : request.read_only) {
    auto plain = validate_scope_path(path);
    if (!plain) return fail(std::move(plain.error()));
    read_only.insert(std::move(*plain));
  }
  std::map<std::string, std::set<std::string>> shared;
  for (const SharedPath& item : request.shared) {
    auto plain = validate_scope_path(item.path);
    if (!plain) return fail(std::move(plain.error()));
    // Tested on each item before merging, so an empty list is refused even if another item for the
    // same path names specs.
    if (item.with.empty())
      return fail(CommandError::usage(
          fmt::format("shared path '{}' names an empty 'with': a shared path must name at least "
                      "one other spec",
                      item.path)));
    // Items for one path are united: "a" with X and "a" with Y become a single "a" with both.
    shared[std::move(*plain)].insert(item.with.begin(), item.with.end());
  }

  // The groups hold views into the containers above, which must stay unchanged until the overlap
  // search is done.
  RoleGroup groups[] = {{ScopeRole::Mutable, {mutable_paths.begin(), mutable_paths.end()}},
                        {ScopeRole::Shared, {}},
                        {ScopeRole::ReadOnly, {read_only.begin(), read_only.end()}}};
  for (const auto& entry : shared) groups[1].paths.push_back(entry.first);

  // The first overlapping pair of the candidate list, earlier one first:
  // for each path in order, the earliest later path of another role.
  std::vector<size_t> found;
  // Only different roles are compared, so "src/" and "src/a.cpp" may both be mutable. With mutable
  // "a/b", shared "a/" and readOnly "a/b/c", the error names "a/b" and "a/", since the shared
  // group is searched first.
  for (size_t g = 0; g < 2; ++g) {
    for (std::string_view earlier : groups[g].paths) {
      for (size_t later = g + 1; later < 3; ++later) {
        find_overlapping_paths(groups[later].paths, earlier, found);
        if (found.empty()) continue;
        return fail(CommandError::usage(
            fmt::format("'{}' ({}) and '{}' ({}) name one path under two roles", earlier,
                        scope_role_name(groups[g].role), groups[later].paths[found.front()],
                        scope_role_name(groups[later].role))));
      }
    }
  }

  std::vector<NormalizedScopePath> paths;
  paths.reserve(mutable_paths.size() + shared.size() + read_only.size());
  for (std::string_view path : mutable_paths)
    paths.push_back({std::string(path), ScopeRole::Mutable, {}});
  for (auto& [path, with] : shared)
    paths.push_back({std::string(path), ScopeRole::Shared, std::move(with)});
  for (std::string_view path : read_only)
    paths.push_back({std::string(path), ScopeRole::ReadOnly, {}});
  std::stable_sort(
      paths.begin(), paths.end(),
      [](const NormalizedScopePath& a, const NormalizedScopePath& b) { return a.path < b.path; });
  return paths;
}

}  // namespace brackwell
