// A spec body through the report's markdown rendering: whatever the text,
// the HTML holds no markup of its own making (no script, image, frame or
// style element, no script URL), and every id it gives is given once. The
// text shown without a copy is the text the copying form shows, and both
// escaping and showing write what a reading one character at a time writes.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/support/text.h"
#include "report/html_markdown.h"
#include "report/html_text.h"

namespace {

bool hidden(char32_t c) {
  return (c < 0x20 && c != '\n' && c != '\t' && c != '\r') || (c >= 0x7F && c <= 0x9F) ||
         c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// One character at a time, with nothing skipped ahead.
std::string one_at_a_time(std::string_view text, bool escape) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t next = at;
    char32_t c = 0;
    if (!brackwell::decode_utf8(text, next, c)) {
      out += "\uFFFD";
      ++at;
      continue;
    }
    if (hidden(c)) {
      out += fmt::format("\u2039U+{:04X}\u203A", static_cast<unsigned>(c));
    } else if (escape && c == '&') {
      out += "&amp;";
    } else if (escape && c == '<') {
      out += "&lt;";
    } else if (escape && c == '>') {
      out += "&gt;";
    } else if (escape && c == '"') {
      out += "&quot;";
    } else if (escape && c == '\'') {
      out += "&#39;";
    } else {
      out.append(text.substr(at, next - at));
    }
    at = next;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string storage;
  const std::string shown = brackwell::report::show_hidden_characters(body);
  const std::string_view view = brackwell::report::show_hidden_characters(body, storage);
  if (view != shown || (view.data() == body.data()) != (shown == body)) std::abort();
  if (shown != one_at_a_time(body, false)) std::abort();
  if (brackwell::report::html_text(body) != one_at_a_time(body, true)) std::abort();
  brackwell::report::LinkRewriter rewrite = [](std::string_view url) -> std::optional<std::string> {
    if (url.starts_with("../")) return std::string(url.substr(3));
    return std::nullopt;
  };
  std::vector<std::string> taken = {"r:body"};
  brackwell::report::RenderedBody rendered =
      brackwell::report::render_markdown_body(body, 7, rewrite, taken);
  const std::string& html = rendered.html;
  for (std::string_view markup : {"<script", "<img", "<iframe", "<style", "<object", "<embed",
                                  "href=\"javascript:", "href=\"vbscript:", "data-sourcepos"}) {
    if (html.find(markup) != std::string::npos) std::abort();
  }
  std::set<std::string> ids(taken.begin(), taken.end());
  if (ids.size() != taken.size()) std::abort();
  return 0;
}
