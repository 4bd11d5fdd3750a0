#pragma once
// The spec directories of a specs directory, for callers that name one spec.

#include <filesystem>
#include <string>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

// The names of the entries that hold a `spec.md` (links followed), sorted
// bytewise; io error "cannot read specs dir {}: {}" when it cannot be read.
Result<std::vector<std::string>> list_spec_dirs(const std::filesystem::path& specs_dir);

}  // namespace brackwell
