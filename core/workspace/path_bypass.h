#pragma once
// Which changed paths the gates judge at all: the path pattern test, and the
// bypass test of the built-in floor and `[coupling] bypass_prefixes`.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/config/config.h"
#include "core/records/index_records.h"

namespace brackwell {

// The path is the pattern or lies below it; a pattern ending in '/' names
// only what lies below it.
bool match_path_pattern(std::string_view pattern, std::string_view path);

// Calls `take` with every pattern match_path_pattern accepts for `path`
// (some more than once): the path itself, each folder above it ("a/b" of
// "a/b/c") and each prefix ending in '/' ("a/", "a/b/"). Claims kept by
// their pattern are found so with a look-up per folder, not a pass over all.
template <class Take>
void for_each_matching_pattern(std::string_view path, Take&& take) {
  take(path);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    take(path.substr(0, i));
    if (i + 1 < path.size()) take(path.substr(0, i + 1));
  }
}

// The folder of a file with its last '/' ("a/b/" of "a/b/c.rs"), or empty
// when the path has no '/' or ends with one. The patterns of the file but
// itself are those of this folder (for_each_matching_pattern), and the
// packages holding it are those holding this folder: what they decide is
// the same for every file directly in it.
inline std::string_view folder_of_file(std::string_view path) {
  const size_t last = path.rfind('/');
  if (last == std::string_view::npos || last + 1 == path.size()) return {};
  return path.substr(0, last + 1);
}

// The answer for the folder asked last, kept: sorted paths come folder by
// folder, so each folder's answer is found once.
template <class Answer>
class LastFolder {
 public:
  template <class Find>
  const Answer& of(std::string_view folder, Find&& find) {
    if (!folder_ || folder != *folder_) {
      answer_ = find(folder);
      folder_.emplace(folder);
    }
    return answer_;
  }

 private:
  std::optional<std::string> folder_;
  Answer answer_{};
};

// The owning locations of an index and its comment-header paths, for asking
// of many paths what covers them without a pass over every claim for each.
// It holds views of the index's paths: the index must outlive it.
class OwningLocations {
 public:
  explicit OwningLocations(const CodebaseIndex& index);
  // An owning unit's location names the path or a folder above it.
  bool covers(std::string_view path) const;
  // An owning unit's location is the path itself.
  bool names(std::string_view path) const { return files_.contains(path); }
  // A comment header (alone or among other sources) names the path itself.
  bool has_header(std::string_view path) const { return headers_.contains(path); }

 private:
  std::unordered_set<std::string_view> files_;
  std::unordered_set<std::string_view> headers_;
};

// One bypass pattern: "**/" and a rest matches the rest at any depth, a
// pattern ending in '/' everything below it, any other the path itself (or
// it followed by one '/').
bool match_bypass_pattern(std::string_view pattern, std::string_view path);

// The state and derived directories are always bypassed; otherwise a path
// that an owning unit of the index covers never is; otherwise the floor and
// the configured list decide.
bool is_bypassed_path(const Config& config, const CodebaseIndex& index, std::string_view path);
// The same with the index's owning locations gathered once.
bool is_bypassed_path(const Config& config, const OwningLocations& owning, std::string_view path);

}  // namespace brackwell
