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
