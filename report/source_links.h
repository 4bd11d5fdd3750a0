#pragma once
// Where a claimed file or line range links: the forge at the commit, filled
// from `--source-url`, or the file's path in the repository.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell::report {

// What a link template given on the command line may be: an http(s) URL
// whose placeholders are all `placeholders`, naming one of `needs` at
// least, and holding no character that could end an attribute or a line.
struct UrlTemplateRule {
  std::string_view option;  // "--source-url"
  std::span<const std::string_view> placeholders;
  std::span<const std::string_view> needs;
  std::string_view needs_why;    // after "names no {x}; "
  std::string_view scheme_hint;  // after "is not an https:// or http:// URL; "
};

// The usage error naming the template's first fault, or nothing.
std::optional<CommandError> url_template_fault(std::string_view text, const UrlTemplateRule& rule);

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
  // The same escaped for an HTML attribute, written at the end of `out`.
  void append_href_html(std::string& out, int depth, std::string_view path,
                        std::optional<uint64_t> first = std::nullopt,
                        std::optional<uint64_t> last = std::nullopt) const;

 private:
  std::optional<std::string> template_;
  std::string commit_;
  std::string repo_from_site_;
  // The root escaped once: every file's link starts with it.
  std::string repo_from_site_html_;
};

}  // namespace brackwell::report
