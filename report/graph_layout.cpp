#include "report/graph_layout.h"

#include <fmt/format.h>

#include "core/support/process.h"

namespace brackwell::report {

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

std::expected<std::string, std::string> lay_out_graph(std::string_view dot) {
  ProcessSpec spec;
  spec.argv = {"dot", "-Tsvg"};
  spec.stdin_data = std::string(dot);
  // The layout depends on nothing of the caller's but fonts: no locale or
  // plugin path of theirs is taken in.
  spec.env = {{"LC_ALL", "C.UTF-8"}, {"GVBINDIR", std::nullopt}, {"GV_FILE_PATH", std::nullopt}};
  auto result = run_process(spec);
  if (!result)
    return std::unexpected(fmt::format(
        "The graph was not laid out: Graphviz's `dot` could not be run ({}); install Graphviz "
        "(scripts/setup does).",
        result.error()));
  if (!result->success()) {
    std::string err = result->err.substr(0, 2000);
    return std::unexpected(fmt::format("The graph was not laid out: `dot` exited {}: {}",
                                       exit_code_text(*result), err));
  }
  std::string svg = strip_svg_prolog(result->out);
  if (svg.empty()) return std::unexpected("The graph was not laid out: `dot` gave no SVG.");
  return svg;
}

}  // namespace brackwell::report
