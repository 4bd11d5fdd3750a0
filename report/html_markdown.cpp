#include "report/html_markdown.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <fmt/format.h>
#include <utf8proc.h>

#include "core/spec/markdown.h"
#include "core/support/text.h"
#include "report/html_text.h"
#include "report/markdown_arena.h"

namespace brackwell::report {
namespace {

// The parser and the tree live in the rendering's arena, which takes them
// back whole: freeing them node by node first would only walk the tree.
// Under the address sanitizer they are freed, so that what cmark-gfm frees
// is still checked against what it was given.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreeTrees = true;
#else
constexpr bool kFreeTrees = false;
#endif
struct ParserDeleter {
  void operator()(cmark_parser* parser) const {
    if (kFreeTrees) cmark_parser_free(parser);
  }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const {
    if (kFreeTrees) cmark_node_free(node);
  }
};

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tagfilter",
                                       "tasklist"};

// Safe mode is the renderer's default: raw HTML is left out and links with
// a script scheme are emptied. The parser is not asked to check UTF-8: what
// it is fed has been through show_hidden_characters, which leaves only
// well-formed sequences and no NUL, so the check would change nothing.
constexpr int kOptions = CMARK_OPT_DEFAULT;

void collect_text(cmark_node* node, std::string& out) {
  for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
    cmark_node_type type = cmark_node_get_type(child);
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
      if (const char* literal = cmark_node_get_literal(child)) out += literal;
    } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
      out += ' ';
    } else {
      collect_text(child, out);
    }
  }
}

std::string unique_id(std::string base, std::set<std::string>& used) {
  if (used.insert(base).second) return base;
  for (int n = 1;; ++n) {
    std::string candidate = fmt::format("{}-{}", base, n);
    if (used.insert(candidate).second) return candidate;
  }
}

struct HeadingIds {
  std::string id;
  std::optional<std::string> forge;
};

// An image would reach for the network, which the site never does: it
// becomes a link to its source, its text the image's description.
void images_to_links(cmark_node* root, cmark_mem* mem) {
  std::vector<cmark_node*> images;
  cmark_iter* iter = cmark_iter_new(root);
  for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_IMAGE)
      images.push_back(node);
  }
  cmark_iter_free(iter);
  for (cmark_node* image : images) {
    cmark_node* link = cmark_node_new_with_mem(CMARK_NODE_LINK, mem);
    cmark_node_set_url(link, cmark_node_get_url(image));
    cmark_node_set_title(link, cmark_node_get_title(image));
    while (cmark_node* child = cmark_node_first_child(image)) {
      cmark_node_unlink(child);
      cmark_node_append_child(link, child);
    }
    cmark_node_replace(image, link);
    cmark_node_free(image);
  }
}

// cmark-gfm keeps the characters that start an extension's inlines ('~',
// 'w', ':') in one table for the whole process, and a parser's finishing
// step puts its extensions' characters in before it parses the inlines and
// takes them out after: two finishing side by side would take them out from
// under each other, and a page would lose its strikethrough or autolinks.
// So that step runs one at a time; reading the blocks before it and
// rendering the HTML after it stay side by side.
std::mutex& inline_table_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void prepare_markdown_renderer() {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

std::string forge_slug(std::string_view title) {
  std::string lowered;
  size_t at = 0;
  while (at < title.size()) {
    // ASCII, most titles: letters and digits are its only letters and
    // numbers, '_' its only connector.
    const auto byte = static_cast<unsigned char>(title[at]);
    if (byte < 0x80) {
      ++at;
      if (byte == ' ')
        lowered += '-';
      else if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
               byte == '_')
        lowered += static_cast<char>(byte);
      else if (byte >= 'A' && byte <= 'Z')
        lowered += static_cast<char>(byte - 'A' + 'a');
      continue;
    }
    char32_t c = 0;
    if (!decode_utf8(title, at, c)) {
      ++at;
      continue;
    }
    utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    bool keep = c == '-' || c == '_' || c == ' ' ||
                (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_ME) ||
                (category >= UTF8PROC_CATEGORY_ND && category <= UTF8PROC_CATEGORY_NO) ||
                category == UTF8PROC_CATEGORY_PC;
    if (!keep) continue;
    if (c == ' ') {
      lowered += '-';
      continue;
    }
    append_utf8(lowered, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
  return lowered;
}

RenderedBody render_markdown_body(std::string_view body, unsigned first_line,
                                  const LinkRewriter& rewrite, std::vector<std::string>& taken) {
  RenderedBody rendered;
  const size_t before = taken.size();
  append_markdown_body(rendered.html, body, first_line, rewrite, taken);
  rendered.ids.assign(taken.begin() + static_cast<std::ptrdiff_t>(before), taken.end());
  return rendered;
}

void append_markdown_body(std::string& out, std::string_view body, unsigned first_line,
                          const LinkRewriter& rewrite, std::vector<std::string>& taken) {
  prepare_markdown_renderer();
  // Hidden characters are shown before parsing, so code blocks show them too.
  std::string shown;
  const std::string_view source = show_hidden_characters(body, shown);

  // The first heading of each anchor holds it, as brackwell's own lookups
  // take the first; the repeats' suffixes step around every anchor held.
  std::map<unsigned, std::string> anchor_at;
  std::set<unsigned> holders;
  std::set<std::string> used(taken.begin(), taken.end());
  for (const MarkdownSection& section : parse_markdown_sections(source)) {
    anchor_at.emplace(section.start_line, section.anchor);
    if (!section.anchor.empty() && used.insert(section.anchor).second)
      holders.insert(section.start_line);
  }

  // Declared first, so that it ends after the parser, the tree and the HTML.
  MarkdownArena arena;
  std::unique_ptr<cmark_parser, ParserDeleter> parser(
      cmark_parser_new_with_mem(kOptions, arena.mem()));
  for (const char* name : kExtensions)
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  cmark_parser_feed(parser.get(), source.data(), source.size());
  std::unique_ptr<cmark_node, NodeDeleter> document;
  {
    std::lock_guard<std::mutex> one_at_a_time(inline_table_lock());
    document.reset(cmark_parser_finish(parser.get()));
  }
  images_to_links(document.get(), arena.mem());

  std::vector<std::string> ids;
  // In document order, as the renderer writes them; a heading on a line
  // another already holds gets no id.
  std::vector<std::optional<HeadingIds>> heading_ids;
  std::set<unsigned> heading_lines;
  cmark_iter* iter = cmark_iter_new(document.get());
  for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter);
    cmark_node_type type = cmark_node_get_type(node);
    if (type == CMARK_NODE_LINK) {
      const char* url = cmark_node_get_url(node);
      if (auto replaced = rewrite(url ? url : "")) cmark_node_set_url(node, replaced->c_str());
      continue;
    }
    if (type != CMARK_NODE_HEADING) continue;
    unsigned line = static_cast<unsigned>(cmark_node_get_start_line(node));
    if (!heading_lines.insert(line).second) {
      heading_ids.emplace_back();
      continue;
    }
    std::string text;
    collect_text(node, text);
    std::string slug = forge_slug(text);
    HeadingIds heading;
    auto anchor = anchor_at.find(line);
    if (holders.contains(line)) {
      heading.id = anchor->second;
    } else if (anchor != anchor_at.end() && !anchor->second.empty()) {
      heading.id = unique_id(anchor->second, used);
    } else {
      heading.id = unique_id(fmt::format("h:L{}", line + first_line - 1), used);
    }
    ids.push_back(heading.id);
    if (!slug.empty() && slug != heading.id && used.insert(slug).second) {
      heading.forge = slug;
      ids.push_back(slug);
    }
    heading_ids.emplace_back(std::move(heading));
  }
  cmark_iter_free(iter);

  const std::string_view html = cmark_render_html_with_mem(
      document.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get()), arena.mem());
  // Only a heading writes "<hN>": raw HTML is left out and every '<' of a
  // text or an attribute is escaped, so the k-th one is the k-th heading.
  out.reserve(out.size() + html.size() + heading_ids.size() * 48);
  size_t at = 0, next = 0;
  while (true) {
    size_t found = html.find("<h", at);
    if (found == std::string_view::npos || found + 3 >= html.size()) {
      out.append(html.substr(at));
      break;
    }
    const char level = html[found + 2];
    if (level < '1' || level > '6' || html[found + 3] != '>') {
      out.append(html.substr(at, found + 2 - at));
      at = found + 2;
      continue;
    }
    out.append(html.substr(at, found + 3 - at));
    at = found + 4;
    const std::optional<HeadingIds>* heading =
        next < heading_ids.size() ? &heading_ids[next] : nullptr;
    ++next;
    if (!heading || !*heading) {
      out += '>';
      continue;
    }
    out += " id=\"";
    append_html_text(out, (*heading)->id);
    out += "\">";
    if ((*heading)->forge) {
      out += "<a class=\"alt-anchor\" id=\"";
      append_html_text(out, *(*heading)->forge);
      out += "\"></a>";
    }
  }
  for (std::string& id : ids) taken.push_back(std::move(id));
}

}  // namespace brackwell::report
