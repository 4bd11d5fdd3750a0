#pragma once
// A spec body rendered as forges show it (cmark-gfm in its safe mode, with
// the tag filter), its headings carrying brackwell's own anchors so that
// `spec.md#anchor` links land.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell::report {

// A link's destination as written in the body, and what to write instead
// (nothing: keep it).
using LinkRewriter = std::function<std::optional<std::string>(std::string_view url)>;

struct RenderedBody {
  std::string html;
  std::vector<std::string> ids;  // every id the body gives, in order
};

// Sets up cmark-gfm's extensions for the process. Called before pages are
// rendered side by side; render_markdown_body calls it too.
void prepare_markdown_renderer();

// GitHub's heading slug: small letters, letters, digits, marks, '-' and
// '_' kept, each space made '-', everything else dropped.
std::string forge_slug(std::string_view title);

// Headings are matched to brackwell's sections (parse_markdown_sections of
// the body) by line. A heading's id is brackwell's anchor; a repeated one
// gets "-1", "-2", ... after the first; an empty one, or a heading
// brackwell does not see, "h:L{line}" with `first_line` added; where the
// forge's slug differs, it is a second anchor. `taken` holds the page's
// other ids, and is given the body's.
RenderedBody render_markdown_body(std::string_view body, unsigned first_line,
                                  const LinkRewriter& rewrite, std::vector<std::string>& taken);
// The same, its HTML appended to `out`.
void append_markdown_body(std::string& out, std::string_view body, unsigned first_line,
                          const LinkRewriter& rewrite, std::vector<std::string>& taken);

}  // namespace brackwell::report
