#pragma once
// The spec directories of a corpus as the compaction sees them: the specs
// directory spelled once, the spec directory a path lies in, and the check
// that no ordinal is carried twice.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

// The configured specs directory with empty and "." segments dropped, so
// that it spells paths the way the repository walk does ("" for the root).
std::string normalize_specs_dir(std::string_view specs_dir);

// "{specs_dir}/{rest}", or rest alone when the specs directory is the root.
std::string join_specs_path(std::string_view specs_dir, std::string_view rest);

// The first segment below the specs directory when it is at least four
// bytes long and begins with three ASCII digits. Trailing '/' of specs_dir
// are ignored.
std::optional<std::string_view> spec_directory_of(std::string_view specs_dir,
                                                  std::string_view path);

// Over names sorted bytewise: the config error "compact: ordinal {} is
// carried by more than one spec: {}" for the first ordinal that several
// share, the names in input order.
Result<void> check_unique_ordinals(const std::vector<std::string>& sorted_names);

// The entries of the specs directory that hold a regular `spec.md` (links
// followed) and whose names have an ordinal, sorted bytewise; nothing when
// the directory cannot be listed.
std::vector<std::string> list_spec_directories(const std::filesystem::path& specs_dir);

}  // namespace brackwell
