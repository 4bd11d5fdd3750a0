#pragma once
// Cutting a spec.md into its YAML frontmatter block and its markdown body.

#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

struct FrontmatterSplit {
  std::string yaml;  // the lines between the delimiters, each ending in "\n"
  std::string body;  // the lines after the closing delimiter, each ending in "\n"
};

// A parse-kind error when the text opens no block or never closes it.
Result<FrontmatterSplit> split_frontmatter(std::string_view text);

inline constexpr std::string_view kNoFrontmatterBlock =
    "spec.md must begin with a YAML frontmatter block delimited by '---'";
inline constexpr std::string_view kUnterminatedFrontmatter =
    "unterminated frontmatter block (missing closing '---')";

}  // namespace brackwell
