#include <map>

#include <fmt/format.h>

#include "report/html_blocks.h"
#include "report/html_page.h"
#include "report/html_site.h"
#include "report/html_text.h"

namespace brackwell::report {
namespace {

struct EdgeStyle {
  const char* color;
  const char* style;
};

EdgeStyle edge_style(EdgeKind kind) {
  switch (kind) {
    case EdgeKind::DependsOn:
      return {"#57606a", "solid"};
    case EdgeKind::Extends:
      return {"#0550ae", "solid"};
    case EdgeKind::Refines:
      return {"#116329", "dashed"};
    case EdgeKind::Supersedes:
      return {"#b3261e", "bold"};
    case EdgeKind::Amends:
      return {"#9a6700", "solid"};
    case EdgeKind::Conflicts:
      return {"#b3261e", "dashed"};
  }
  return {"#57606a", "solid"};
}

std::string shortened(std::string_view text, size_t limit) {
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80 && count++ == limit) return out + "…";
    out += text[i];
  }
  return out;
}

}  // namespace

std::string dot_escape(std::string_view text) {
  std::string out;
  for (char c : show_hidden_characters(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
      case '\r':
        out += ' ';
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string relation_graph_dot(const Site& site) {
  const ReportModel& model = site.model;
  std::string out =
      "digraph relations {\n"
      "  graph [rankdir=LR, fontname=\"sans-serif\", bgcolor=\"transparent\", nodesep=0.25, "
      "ranksep=0.6];\n"
      "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#f6f8fa\", color=\"#8c959f\", "
      "fontname=\"sans-serif\", fontsize=10, margin=\"0.12,0.06\"];\n"
      "  edge [fontname=\"sans-serif\", fontsize=8, arrowsize=0.7];\n";
  std::map<std::string, std::string> node_of;
  for (size_t i = 0; i < model.specs.size(); ++i) {
    const SpecRecord& r = *model.specs[i].record;
    std::string name = fmt::format("s{}", i);
    node_of.emplace(r.id, name);
    auto page = site.spec_pages.find(r.id);
    out += fmt::format("  {} [label=\"{}\\n{}\", tooltip=\"{}\", URL=\"{}\"{}];\n", name,
                       dot_escape(r.id), dot_escape(shortened(r.title, 40)),
                       dot_escape(r.id + " — " + r.title), dot_escape(page->second),
                       r.status == Status::Superseded || r.status == Status::Retired
                           ? ", fontcolor=\"#59636e\", fillcolor=\"#eaeef2\""
                           : "");
  }
  size_t dangling = 0;
  for (const SpecEdge& edge : model.edges) {
    auto from = node_of.find(edge.from);
    auto to = node_of.find(edge.to);
    std::string target;
    if (edge.resolved && to != node_of.end()) {
      target = to->second;
    } else {
      target = fmt::format("u{}", dangling++);
      out += fmt::format(
          "  {} [label=\"{}\\n(does not resolve)\", style=\"rounded,dashed\", color=\"#b3261e\", "
          "fontcolor=\"#b3261e\"];\n",
          target, dot_escape(edge.to));
    }
    EdgeStyle style = edge_style(edge.kind);
    out += fmt::format(
        "  {} -> {} [color=\"{}\", style=\"{}\", tooltip=\"{}\"];\n", from->second, target,
        style.color, style.style,
        dot_escape(fmt::format("{} {} {}", edge.from, edge_kind_name(edge.kind), edge.to)));
  }
  return out + "}\n";
}

std::string graph_page(const Site& site, const std::string& svg, std::string_view problem) {
  const ReportModel& model = site.model;
  std::string main =
      "<h1>Relation graph</h1><p class=\"muted\">Every spec, and how the specs "
      "name each other: depends_on (grey), extends (blue), refines (green, "
      "dashed), supersedes (red, bold), amends (amber), conflicts (red, dashed). "
      "Each node links to its page.</p>";
  if (svg.empty()) {
    main += "<p class=\"banner stale\">" + html_text(problem) + "</p>";
  } else {
    main += "<div class=\"graph scroll\">" + svg + "</div>";
  }
  main += "<h2 id=\"r:edges\">Relations</h2>";
  if (model.edges.empty()) {
    main += "<p class=\"muted\">No spec names another.</p>";
  } else {
    main += "<table class=\"sortable\"><thead><tr>" + header_row({"From", "Relation", "To"}) +
            "</tr></thead><tbody>";
    for (const SpecEdge& edge : model.edges)
      main += "<tr><td>" + site.spec_link(0, edge.from) + "</td><td>" +
              html_text(edge_kind_name(edge.kind)) + "</td><td>" + site.spec_link(0, edge.to) +
              (edge.resolved ? "" : " " + tag("does not resolve", "bad")) + "</td></tr>";
    main += "</tbody></table>";
  }
  return render_page({0, "Relation graph", "graph"}, model.freshness, main);
}

std::string Site::spec_link(int depth, std::string_view id) const {
  auto page = spec_pages.find(id);
  if (page == spec_pages.end()) return "<span class=\"mono\">" + html_text(id) + "</span>";
  return "<a class=\"mono\" href=\"" + html_text(site_link(depth, page->second)) + "\">" +
         html_text(id) + "</a>";
}

std::string Site::source_link(int depth, std::string_view path, std::optional<uint64_t> first,
                              std::optional<uint64_t> last) const {
  return "<a class=\"mono\" href=\"" + html_text(links.href(depth, path, first, last)) + "\">" +
         html_text(path) + "</a>";
}

}  // namespace brackwell::report
