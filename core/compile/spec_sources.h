#pragma once
// The spec files of a corpus as the compiler reads them: one entry per
// directory of the specs directory that holds a spec.md, in name order.

#include <filesystem>
#include <string>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

struct SpecEntry {
  std::string directory;  // the entry's name, U+FFFD for bytes that are not UTF-8
  std::filesystem::path spec_file;
};

struct SpecSource {
  std::string directory;
  std::string spec_path;  // repository-relative, "/" separators
  std::string text;
};

// Directories whose spec.md is a regular file (links followed), sorted by
// name bytewise; anything else is skipped without a word.
Result<std::vector<SpecEntry>> list_spec_entries(const std::filesystem::path& specs_dir);

// The directories of the specs directory (links followed) in the same order,
// each with where its spec.md would be, whatever is there: a reader that
// opens each one anyway can tell from that which to skip.
Result<std::vector<SpecEntry>> list_spec_dirs_in_order(const std::filesystem::path& specs_dir);

// Reads every entry's spec.md as UTF-8 text; the first failure ends the run.
Result<std::vector<SpecSource>> read_spec_sources(const std::filesystem::path& root,
                                                  const std::vector<SpecEntry>& entries);

// The path relative to the root when it lies below it, else the whole path,
// components joined with "/".
std::string to_repo_relative_path(const std::filesystem::path& root,
                                  const std::filesystem::path& path);

}  // namespace brackwell
