// A spec body through the report's markdown rendering: whatever the text,
// the HTML holds no markup of its own making (no script, image, frame or
// style element, no script URL), and every id it gives is given once. The
// text shown without a copy is the text the copying form shows.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "report/html_markdown.h"
#include "report/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string storage;
  const std::string shown = brackwell::report::show_hidden_characters(body);
  const std::string_view view = brackwell::report::show_hidden_characters(body, storage);
  if (view != shown || (view.data() == body.data()) != (shown == body)) std::abort();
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
