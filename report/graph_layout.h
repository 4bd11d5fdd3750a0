#pragma once
// The relation graph laid out by Graphviz's `dot`, run as a child process:
// a crash or a runaway layout of a hostile graph ends the child, not the
// report, and the SVG comes back without the version comment and prolog
// that would make the bytes depend on the installed Graphviz's build.

#include <expected>
#include <string>
#include <string_view>

namespace brackwell::report {

// The <svg> element, or why there is none.
std::expected<std::string, std::string> lay_out_graph(std::string_view dot);

// The SVG from its <svg> tag on, every comment removed.
std::string strip_svg_prolog(std::string_view svg);

}  // namespace brackwell::report
