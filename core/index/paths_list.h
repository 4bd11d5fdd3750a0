#pragma once
// A list of paths given one per line (the `--paths-from` file). Free of
// std::expected, so that the fuzz build can compile it.

#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

// Lines split at LF (a CR before it dropped), trimmed of white space; blank
// lines left out, order and repeats kept.
std::vector<std::string> parse_paths_list(std::string_view text);

}  // namespace brackwell
