#include "core/git/show_file.h"

#include <fmt/format.h>

#include "core/git/git_command.h"
#include "core/support/text.h"

namespace brackwell {

std::optional<std::string> git_show_file(const std::filesystem::path& root, std::string_view rev,
                                         std::string_view path) {
  // The "--" keeps a work-tree file named like "rev:path" from making the argument ambiguous.
  auto run = run_git(root, {"show", "--end-of-options", fmt::format("{}:{}", rev, path), "--"});
  if (!run || !run->success()) return std::nullopt;
  return decode_utf8_lossy(run->out);
}

}  // namespace brackwell
