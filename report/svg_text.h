#pragma once
// The SVG `dot` writes, made the page's: its prolog and comments dropped,
// its group ids removed and the tooltips written in.

#include <string>
#include <string_view>
#include <vector>

namespace brackwell::report {

// The SVG from its <svg> tag on, every comment removed.
std::string strip_svg_prolog(std::string_view svg);

// Without the ids Graphviz numbers its groups with ("node1"), which would
// collide with the ids of the page around the graph.
std::string without_group_ids(std::string_view svg);

// Each `xlink:title="@t{n}@"` of the SVG given the n-th tooltip, escaped
// as an attribute; a placeholder out of range is left empty.
std::string fill_tooltips(std::string_view svg, const std::vector<std::string>& tooltips);

}  // namespace brackwell::report
