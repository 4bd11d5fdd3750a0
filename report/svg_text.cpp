/*
 * Prepares SVG text for an HTML page by plain string searches, without parsing XML. Each function
 * copies the pieces between its matches into a new string.
 */
#include "report/svg_text.h"

#include <charconv>

#include "report/html_text.h"

namespace brackwell::report {

namespace {

std::string without_comments(std::string_view svg) {
  std::string out;
  size_t at = 0;
  while (true) {
    size_t comment = svg.find("<!--", at);
    if (comment == std::string_view::npos) {
      out.append(svg.substr(at));
      break;
    }
    out.append(svg.substr(at, comment - at));
    size_t end = svg.find("-->", comment + 4);
    if (end == std::string_view::npos) break;
    at = end + 3;
    // The line the comment stood on alone goes with it.
    if (at < svg.size() && svg[at] == '\n' && !out.empty() && out.back() == '\n') ++at;
  }
  return out;
}

}  // namespace

// Text before the first svg tag, such as an XML declaration, is dropped; without such a tag the
// result is empty. The repeated passes end because each removes at least the four characters that
// open a comment.
std::string strip_svg_prolog(std::string_view svg) {
  size_t start = svg.find("<svg");
  if (start == std::string_view::npos) return {};
  std::string out = without_comments(svg.substr(start));
  // What stood around a comment may join into a new one ("<!-" "<!--x-->" "-"):
  // gone too, so that none is left open to swallow the page around it.
  while (out.find("<!--") != std::string::npos) out = without_comments(out);
  return out;
}

// A marker is a title whose whole value is @t, an index and @. With two tooltips, @t1@ becomes the
// second one, escaped, and @t7@ an empty title. Inserted text is not scanned for markers.
std::string fill_tooltips(std::string_view svg, const std::vector<std::string>& tooltips) {
  static constexpr std::string_view kOpen = "xlink:title=\"@t";
  std::string out;
  out.reserve(svg.size() + svg.size() / 4);
  size_t at = 0;
  while (true) {
    size_t found = svg.find(kOpen, at);
    if (found == std::string_view::npos) break;
    size_t digits = found + kOpen.size();
    size_t n = 0;
    auto [end, ec] = std::from_chars(svg.data() + digits, svg.data() + svg.size(), n);
    size_t after = static_cast<size_t>(end - svg.data());
    // Not a marker after all: its opening is copied unchanged and the search resumes behind it, so
    // the loop advances.
    if (ec != std::errc() || svg.substr(after, 2) != "@\"") {
      out.append(svg.substr(at, digits - at));
      at = digits;
      continue;
    }
    out.append(svg.substr(at, found - at));
    out += "xlink:title=\"";
    if (n < tooltips.size()) append_html_text(out, tooltips[n]);
    out += '"';
    at = after + 2;
  }
  out.append(svg.substr(at));
  return out;
}

// Removes an id that directly follows the g tag's name; one behind other attributes stays. If the
// closing quote is missing, the loop ends and the rest is copied as it is.
std::string without_group_ids(std::string_view svg) {
  static constexpr std::string_view kGroup = "<g id=\"";
  std::string out;
  out.reserve(svg.size());
  size_t at = 0;
  while (true) {
    size_t found = svg.find(kGroup, at);
    size_t end = found == std::string_view::npos ? found : svg.find('"', found + kGroup.size());
    if (end == std::string_view::npos) break;
    out.append(svg.substr(at, found - at));
    out += "<g";
    at = end + 1;
    // A second id would make the same again.
    while (svg.substr(at).starts_with(" id=\"")) {
      size_t close = svg.find('"', at + 5);
      if (close == std::string_view::npos) break;
      at = close + 1;
    }
  }
  out.append(svg.substr(at));
  return out;
}

}  // namespace brackwell::report
