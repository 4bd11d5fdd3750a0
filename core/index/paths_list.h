#pragma once
// A list of paths given one per line (the `--paths-from` file).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

// A list's bounds: its bytes, and its paths (the non-blank lines).
inline constexpr std::string_view kPathsListDocument = "a --paths-from list";
inline constexpr uint64_t kMaxPathsListBytes = 67108864;
inline constexpr size_t kMaxPathsListPaths = 1048576;

struct PathsList {
  std::vector<std::string> paths;
  // "line {n}: '{path}' {phrase}; ..." for the first path that is refused.
  std::optional<std::string> refusal;
  // The paths counted: past max_paths none is kept, only counted.
  size_t count = 0;
};

// Lines split at LF (a CR before it dropped), trimmed of white space; blank
// lines left out, order and repeats kept; each path in its plain form
// (`plain_repo_path`). One refused path refuses the list: a gate must not
// judge a change set that is not the one it was given.
// Past max_paths lines no path is kept or judged: `count` tells how many
// there are, and `paths` is empty.
PathsList parse_paths_list(std::string_view text, size_t max_paths = kMaxPathsListPaths);

// The file (of any kind: a pipe, process substitution) read as UTF-8, within
// its bounds, and parsed: io error "read --paths-from {}: {}", usage error
// "--paths-from {} {refusal}", or the bound's refusal.
Result<std::vector<std::string>> read_paths_list_file(const std::filesystem::path& file);

}  // namespace brackwell
