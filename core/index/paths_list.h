#pragma once
// A list of paths given one per line (the `--paths-from` file).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

struct PathsList {
  std::vector<std::string> paths;
  // "line {n}: '{path}' {phrase}; ..." for the first path that is refused.
  std::optional<std::string> refusal;
};

// Lines split at LF (a CR before it dropped), trimmed of white space; blank
// lines left out, order and repeats kept; each path in its plain form
// (`plain_repo_path`). One refused path refuses the list: a gate must not
// judge a change set that is not the one it was given.
PathsList parse_paths_list(std::string_view text);

// The file read as UTF-8 and parsed: io error "read --paths-from {}: {}",
// usage error "--paths-from {} {refusal}".
Result<std::vector<std::string>> read_paths_list_file(const std::filesystem::path& file);

}  // namespace brackwell
