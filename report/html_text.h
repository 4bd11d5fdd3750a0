#pragma once
// Text from specs, code and records made safe to place in HTML: every
// markup character escaped, and the characters that could hide or reorder
// what a reader sees (controls, bidirectional overrides) shown as their
// code point instead.

#include <string>
#include <string_view>

namespace brackwell::report {

// For element content and quoted attribute values alike: & < > " ' escaped,
// invalid UTF-8 replaced, hidden characters shown as "‹U+202E›".
std::string html_text(std::string_view text);
// The same written at the end of `out`.
void append_html_text(std::string& out, std::string_view text);

// The same visible form of hidden characters, nothing else changed: for
// texts another escaper (the markdown renderer, Graphviz) takes next.
std::string show_hidden_characters(std::string_view text);
// The same, as a view: of `text` itself when it shows no hidden character,
// else of `storage`, which is given the shown text.
std::string_view show_hidden_characters(std::string_view text, std::string& storage);

// A relative URL of a repository path: each segment percent-encoded but
// for the unreserved characters, "/" kept.
std::string url_path(std::string_view path);
// The same written at the end of `out`; nothing in it needs escaping for HTML.
void append_url_path(std::string& out, std::string_view path);

// A relative link from a page `depth` folders below the site's root to a
// file of the site ("specs/x.html").
std::string site_link(int depth, std::string_view target);

}  // namespace brackwell::report
