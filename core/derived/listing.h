#pragma once
// Reading derived directories and expanding input globs.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/derived/derived_tree.h"
#include "core/support/command_error.h"

namespace brackwell {

// True when the name's extension is exactly "json" (".json" alone has none).
bool has_json_extension(std::string_view name);

// The `.json` entries of a directory with their bytes, sorted by name; a
// missing directory gives none. A name that is not UTF-8 is given as "".
Result<std::vector<DerivedFile>> list_dir_entries(const std::filesystem::path& dir);

// The same in two steps, for a reader that need not hold every file: the
// `.json` names as they are on disk, sorted, and one entry's bytes read into
// `bytes` (replacing what it held), failing as list_dir_entries does.
Result<std::vector<std::string>> list_json_names(const std::filesystem::path& dir);
Result<void> read_dir_entry(const std::filesystem::path& dir, const std::string& name,
                            std::string& bytes);

// The regular files (links followed) below root that the glob pattern
// matches, sorted component by component and without repeats; an invalid
// pattern gives none.
std::vector<std::filesystem::path> glob_sorted_paths(const std::filesystem::path& root,
                                                     std::string_view pattern);

}  // namespace brackwell
