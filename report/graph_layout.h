#pragma once
// The relation graphs laid out by Graphviz's `dot`, run as a child process:
// a crash or a runaway layout of a hostile graph ends the child, not the
// report, and the SVG comes back without the version comment and prolog
// that would make the bytes depend on the installed Graphviz's build.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "report/svg_text.h"

namespace brackwell::report {

// A graph as given to `dot`. Graphviz reads \N, \G, \E and the rest in a
// tooltip as its own escapes however they are quoted, so each tooltip goes
// in as a placeholder ("@t{n}@", n its position here) and the text is
// written into the SVG after the layout.
struct DotGraph {
  std::string dot;
  std::vector<std::string> tooltips;
};

// The longest a layout may run before `dot` is stopped.
inline constexpr std::chrono::seconds kLayoutTimeLimit{60};

// The <svg> element with its tooltips filled in, or why there is none, in
// plain words.
std::expected<std::string, std::string> lay_out_graph(
    const DotGraph& graph, std::chrono::milliseconds time_limit = kLayoutTimeLimit);

// Many graphs laid out by one `dot`, each graph's SVG in their order: a
// child and Graphviz's start-up (its fonts) for each of a thousand small
// graphs would cost more than their layout. When that `dot` fails, each
// graph has its reason.
std::vector<std::expected<std::string, std::string>> lay_out_graphs(
    const std::vector<const DotGraph*>& graphs,
    std::chrono::milliseconds time_limit = kLayoutTimeLimit);

}  // namespace brackwell::report
