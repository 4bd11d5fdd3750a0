#include "report/graph_layout.h"

#include <charconv>

#include <fmt/format.h>

#include "core/support/process.h"
#include "report/html_text.h"

namespace brackwell::report {
namespace {

// At most `limit` bytes of a child's message, cut at a character's start
// and without its closing line break.
std::string message_head(std::string_view text, size_t limit) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() <= limit) return std::string(text);
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

// The SVG's groups lose the ids Graphviz numbers them with ("node1"), which
// would collide with the ids of the page around the graph.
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
  }
  out.append(svg.substr(at));
  return out;
}

}  // namespace

std::string strip_svg_prolog(std::string_view svg) {
  size_t start = svg.find("<svg");
  if (start == std::string_view::npos) return {};
  std::string out;
  size_t at = start;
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

std::expected<std::string, std::string> lay_out_graph(const DotGraph& graph,
                                                      std::chrono::milliseconds time_limit) {
  ProcessSpec spec;
  spec.argv = {"dot", "-Tsvg"};
  spec.stdin_data = graph.dot;
  spec.time_limit = time_limit;
  // The layout depends on nothing of the caller's but fonts: no locale or
  // plugin path of theirs is taken in.
  spec.env = {{"LC_ALL", "C.UTF-8"}, {"GVBINDIR", std::nullopt}, {"GV_FILE_PATH", std::nullopt}};
  auto result = run_process(spec);
  if (!result)
    return std::unexpected(fmt::format(
        "The graph was not laid out: Graphviz's `dot` could not be run ({}); install Graphviz "
        "(scripts/setup does).",
        result.error()));
  if (result->timed_out)
    return std::unexpected(
        fmt::format("The graph was not laid out: `dot` was still running after {:g} s and was "
                    "stopped.",
                    static_cast<double>(time_limit.count()) / 1000.0));
  if (!result->success()) {
    std::string err = message_head(result->err, 2000);
    std::string how = result->signaled
                          ? fmt::format("`dot` was ended by signal {}", result->exit_status - 128)
                          : fmt::format("`dot` exited with status {}", result->exit_status);
    return std::unexpected(
        fmt::format("The graph was not laid out: {}{}{}", how, err.empty() ? "" : ": ", err));
  }
  std::string svg = strip_svg_prolog(result->out);
  if (svg.empty()) return std::unexpected("The graph was not laid out: `dot` gave no SVG.");
  return fill_tooltips(without_group_ids(svg), graph.tooltips);
}

}  // namespace brackwell::report
