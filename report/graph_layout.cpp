#include "report/graph_layout.h"

#include <fmt/format.h>

#include "core/support/process.h"
#include "report/svg_text.h"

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

}  // namespace

namespace {

// `dot` over the text of one or more graphs: its standard output, or why
// there is none, in plain words.
std::expected<std::string, std::string> run_dot(std::string dot,
                                                std::chrono::milliseconds time_limit) {
  ProcessSpec spec;
  spec.argv = {"dot", "-Tsvg"};
  spec.stdin_data = std::move(dot);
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
  return std::move(result->out);
}

}  // namespace

std::expected<std::string, std::string> lay_out_graph(const DotGraph& graph,
                                                      std::chrono::milliseconds time_limit) {
  return std::move(lay_out_graphs({&graph}, time_limit).front());
}

std::vector<std::expected<std::string, std::string>> lay_out_graphs(
    const std::vector<const DotGraph*>& graphs, std::chrono::milliseconds time_limit) {
  using LaidOut = std::expected<std::string, std::string>;
  std::vector<LaidOut> out;
  if (graphs.empty()) return out;
  std::string dot;
  for (const DotGraph* graph : graphs) dot += graph->dot;
  auto svgs = run_dot(std::move(dot), time_limit);
  if (!svgs) return std::vector<LaidOut>(graphs.size(), std::unexpected(svgs.error()));
  // One document per graph, each ending with its </svg>.
  std::string_view rest = *svgs;
  for (const DotGraph* graph : graphs) {
    size_t end = rest.find("</svg>");
    if (end == std::string_view::npos) {
      out.emplace_back(
          std::unexpected(std::string("The graph was not laid out: `dot` gave no SVG.")));
      continue;
    }
    end += 6;
    std::string svg = strip_svg_prolog(rest.substr(0, end));
    rest.remove_prefix(end);
    if (svg.empty())
      out.emplace_back(
          std::unexpected(std::string("The graph was not laid out: `dot` gave no SVG.")));
    else
      out.emplace_back(fill_tooltips(without_group_ids(svg), graph->tooltips) + "\n");
  }
  return out;
}

}  // namespace brackwell::report
