#pragma once
// Where a claimed file or line range links: the forge at the commit, filled
// from `--source-url`, or the file's path in the repository.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell::report {

class SourceLinks {
 public:
  // The template is refused (usage) unless it is an http(s) URL naming
  // {path} and no placeholder but {commit}, {path}, {first}, {last};
  // {commit} needs a commit. `repo_from_site` is the repository root as a
  // relative link from the site's root, ending in "/".
  static Result<SourceLinks> make(const std::optional<std::string>& url_template,
                                  std::string commit, std::string repo_from_site);

  // An href (not yet escaped for HTML) for a page `depth` folders down.
  std::string href(int depth, std::string_view path, std::optional<uint64_t> first = std::nullopt,
                   std::optional<uint64_t> last = std::nullopt) const;

 private:
  std::optional<std::string> template_;
  std::string commit_;
  std::string repo_from_site_;
};

}  // namespace brackwell::report
