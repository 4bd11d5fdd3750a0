#pragma once
// What one file held at a revision.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brackwell {

// The file's text at the revision (invalid UTF-8 replaced); none whenever git
// cannot show it, a path missing at the revision included.
std::optional<std::string> git_show_file(const std::filesystem::path& root, std::string_view rev,
                                         std::string_view path);

}  // namespace brackwell
