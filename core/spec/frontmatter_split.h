#pragma once
// Cutting a spec.md into its YAML frontmatter block and its markdown body.

#include <optional>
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

// The same cut as views into the text, line ends as written: the block's
// lines (the delimiters excluded) and everything after the closing one.
struct FrontmatterParts {
  std::string_view block;
  std::string_view body;
};
Result<FrontmatterParts> locate_frontmatter(std::string_view text);

// Where a spec's markdown begins, by the same cut: after the closing
// delimiter; the whole text past a byte order mark when it opens no block;
// nothing when a block opens and never closes.
std::optional<std::string_view> markdown_after_frontmatter(std::string_view text);

// A part's lines with every CRLF made LF, each ending in "\n".
std::string with_lf_line_ends(std::string_view part);

inline constexpr std::string_view kNoFrontmatterBlock =
    "spec.md must begin with a YAML frontmatter block delimited by '---'";
inline constexpr std::string_view kUnterminatedFrontmatter =
    "unterminated frontmatter block (missing closing '---')";

}  // namespace brackwell
