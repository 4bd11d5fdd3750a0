/*
 * Turns the relations between specs into DOT graphs and into the HTML pages that show them.
 * Site::plan_graphs has to run first: it fills the tables, indexed by spec, edge or group
 * position, that the rest reads. The functions returning a DotGraph then write nodes and edges
 * through GraphWriter. Layout happens between them and graph_page and domain_page, which take the
 * laid-out picture and add the lists and tables around it. Site's link functions write the anchors
 * used here and on the gaps page.
 */
#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "report/graph_groups.h"
#include "report/html_blocks.h"
#include "report/html_page.h"
#include "report/html_site.h"
#include "report/html_text.h"

namespace brackwell::report {
using std::string_view_literals::operator""sv;
namespace {

struct EdgeStyle {
  const char* color;
  const char* style;
};

// kLegend describes these colours and styles in words, so a change here needs one there too.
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

// At most `limit` characters, the cut marked with an ellipsis: every text
// given to `dot` is bounded, as Graphviz refuses a string past 16384 bytes.
std::string shortened(std::string_view text, size_t limit) {
  // No more bytes than the limit: no more characters either.
  if (text.size() <= limit) return std::string(text);
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte of the form 10xxxxxx continues a UTF-8 character and is not counted, so a cut falls
    // between characters. With limit 3, "añoz" (5 bytes) gives "año…": the loop returns on
    // reaching the fourth character, and the ellipsis comes on top of the limit.
    if ((c & 0xC0) != 0x80 && count++ == limit) return out + "…";
    out += text[i];
  }
  return out;
}

// These limits count characters of the raw text. Labels are shortened first and escaped after, as
// a cut in escaped text could split an entity such as "&amp;".
constexpr size_t kLabelId = 60;
constexpr size_t kLabelTitle = 40;
constexpr size_t kTooltip = 300;
// The most relations each way a spec's own graph draws.
constexpr size_t kNeighbourLimit = 40;

// Comes before the nodes and edges, since DOT defaults apply only to what follows them. A node's
// or edge's own attributes override these.
constexpr std::string_view kGraphHead =
    "  graph [rankdir=LR, fontname=\"sans-serif\", bgcolor=\"transparent\", nodesep=0.25, "
    "ranksep=0.6];\n"
    "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#f6f8fa\", color=\"#8c959f\", "
    "fontname=\"sans-serif\", fontsize=10, margin=\"0.12,0.06\"];\n"
    "  edge [fontname=\"sans-serif\", fontsize=8, arrowsize=0.7];\n";

// Writes nodes and edges, each tooltip kept aside for after the layout.
class GraphWriter {
 public:
  // Keeps a reference to the site, which must outlive the writer. The depth is that of the page
  // showing the graph: 0 at the site's root, 1 a folder below.
  GraphWriter(const Site& site, int depth) : site_(site), depth_(depth) {
    graph_.dot = "digraph relations {\n";
    graph_.dot += kGraphHead;
  }

  // The spec at `position` as a node once; its DOT name.
  std::string spec(size_t position, std::string_view extra = "") {
    std::string name = fmt::format("s{}", position);
    // Only the first call for a position writes the node; a later `extra` is ignored. Whoever
    // wants a special style must therefore ask for it before an edge draws the spec plainly.
    if (!drawn_.insert(position).second) return name;
    const SpecRecord& r = *site_.model.specs[position].record;
    auto page = site_.spec_pages.find(r.id);
    bool faded = r.status == Status::Superseded || r.status == Status::Retired;
    // The "\n" between id and title is DOT's own line break; dot_escape doubles backslashes in the
    // text, so an id cannot produce one. `extra` goes last, so that a fillcolor in it wins over
    // the faded one.
    graph_.dot += fmt::format(
        "  {} [label=\"{}\\n{}\", tooltip=\"{}\", URL=\"{}\"{}{}];\n", name,
        dot_escape(shortened(r.id, kLabelId)), dot_escape(shortened(r.title, kLabelTitle)),
        tooltip(r.id + " — " + r.title), dot_escape(site_link(depth_, page->second)),
        faded ? ", fontcolor=\"#59636e\", fillcolor=\"#eaeef2\"" : "", extra);
    return name;
  }

  // A name that resolves to no spec.
  std::string dangling(std::string_view id) {
    // Numbered by call, not by id: two edges to the same missing name get two nodes, such as u0
    // and u1.
    std::string name = fmt::format("u{}", dangling_++);
    graph_.dot += fmt::format(
        "  {} [label=\"{}\\n(does not resolve)\", tooltip=\"{}\", style=\"rounded,dashed\", "
        "color=\"#b3261e\", fontcolor=\"#b3261e\"];\n",
        name, dot_escape(shortened(id, kLabelId)), tooltip(std::string(id) + " does not resolve"));
    return name;
  }

  void raw(std::string_view line) { graph_.dot += line; }

  void edge(const std::string& from, const std::string& to, const SpecEdge& edge) {
    EdgeStyle style = edge_style(edge.kind);
    graph_.dot += fmt::format(
        "  {} -> {} [color=\"{}\", style=\"{}\", tooltip=\"{}\"];\n", from, to, style.color,
        style.style,
        tooltip(fmt::format("{} {} {}", edge.from, edge_kind_name(edge.kind), edge.to)));
  }

  // A tooltip's placeholder.
  std::string tooltip(std::string text) {
    // The number is the text's index in `tooltips`, so the third one stored is "@t2@" and the
    // order of the vector must not change. The text is stored unescaped, as only the placeholder
    // goes into the DOT source.
    graph_.tooltips.push_back(shortened(text, kTooltip));
    return fmt::format("@t{}@", graph_.tooltips.size() - 1);
  }

  DotGraph finish() {
    graph_.dot += "}\n";
    return std::move(graph_);
  }

 private:
  const Site& site_;
  int depth_;
  DotGraph graph_;
  std::unordered_set<size_t> drawn_;  // the specs drawn, by position
  size_t dangling_ = 0;
};

// The edges drawn for a set of specs: each edge touching one of them, with
// its ends drawn as nodes.
// `edges` holds every edge that may touch them, in the model's order.
void draw_edges(GraphWriter& writer, const Site& site, const std::vector<size_t>& specs,
                const std::vector<size_t>& edges) {
  constexpr size_t kNoSpec = Site::kNoSpec;
  std::vector<bool> members(site.model.specs.size(), false);
  for (size_t position : specs) members[position] = true;
  // Members are written first, so they appear in the given order and even if no edge below draws
  // them.
  for (size_t position : specs) writer.spec(position);
  for (size_t e : edges) {
    const size_t from = site.edge_from[e], to = site.edge_to[e];
    // An edge without a known source is left out; one without a known target still gets a dangling
    // node below.
    if (from == kNoSpec) continue;
    bool from_in = members[from];
    bool to_in = to != kNoSpec && members[to];
    if (!from_in && !to_in) continue;
    const SpecEdge& edge = site.model.edges[e];
    std::string source = writer.spec(from, from_in ? "" : ", style=\"rounded,dashed\"");
    std::string target = to == kNoSpec ? writer.dangling(edge.to)
                                       : writer.spec(to, to_in ? "" : ", style=\"rounded,dashed\"");
    writer.edge(source, target, edge);
  }
}

// Gives one row per edge without merging repeats. spec_link writes a name that has no page as
// plain text, so unresolved ones can be passed too.
std::string relations_table(const Site& site, int depth,
                            const std::vector<const SpecEdge*>& edges) {
  if (edges.empty()) return "<p class=\"muted\">No spec names another.</p>";
  std::string out = table_head({"From", "Relation", "To"});
  for (const SpecEdge* edge : edges)
    out += "<tr><td>" + site.spec_link(depth, edge->from) + "</td><td>" +
           html_text(edge_kind_name(edge->kind)) + "</td><td>" + site.spec_link(depth, edge->to) +
           (edge->resolved ? "" : " " + tag("does not resolve", "bad")) + "</td></tr>";
  return out + "</tbody></table>";
}

// A failed layout gives a banner with the error in place of the picture, and the rest of the page
// is still built. The drawn graph is inserted unescaped, because it is markup.
std::string graph_block(const LaidOutGraph& graph) {
  if (!graph)
    return "<p class=\"banner stale\" role=\"alert\">" + html_text(graph.error()) + "</p>";
  return "<div class=\"graph scroll\">" + *graph + "</div>";
}

// The specs standing apart, as links.
std::string isolated_list(const Site& site, int depth, const std::vector<size_t>& specs) {
  std::string out;
  for (size_t position : specs)
    if (site.isolated[position])
      out += "<li>" + site.spec_link(depth, site.model.specs[position].record->id) + "</li>";
  if (out.empty()) return "";
  return "<aside class=\"isolated\" id=\"r:isolated\"><h2>Standing apart</h2><p class=\"muted\">"
         "These specs name no spec and none names them; the graph leaves them out.</p><ul>" +
         out + "</ul></aside>";
}

// The specs outside a group that its specs name or are named by.
std::set<size_t> outside_of(const Site& site, const DomainGroup& domain) {
  // Takes the index from the address, so `domain` must be the element of site.domains itself, not
  // a copy: the third element gives 2.
  const size_t self = static_cast<size_t>(&domain - site.domains.data());
  std::set<size_t> outside;
  for (size_t e : site.group_edges[self]) {
    const size_t a = site.edge_from[e], b = site.edge_to[e];
    // Both ends are needed to tell inside from outside. The set counts a spec once however many
    // edges reach it.
    if (a == Site::kNoSpec || b == Site::kNoSpec) continue;
    if (site.domain_of[a] == self && site.domain_of[b] != self) outside.insert(b);
    if (site.domain_of[b] == self && site.domain_of[a] != self) outside.insert(a);
  }
  return outside;
}

constexpr std::string_view kLegend =
    "depends_on (grey), extends (blue), refines (green, dashed), supersedes (red, bold), amends "
    "(amber), conflicts (red, dashed)";

}  // namespace

std::string dot_escape(std::string_view text) {
  std::string storage;
  const std::string_view shown = show_hidden_characters(text, storage);
  // The list has to hold every character the switch below treats, or a text containing just that
  // one would pass unescaped.
  if (shown.find_first_of("\\\"\n\r&<>") == std::string_view::npos) return std::string(shown);
  std::string out;
  for (char c : shown) {
    switch (c) {
      case '\\':
        out += "\\\\"sv;
        break;
      case '"':
        out += "\\\""sv;
        break;
      case '\n':
      case '\r':
        out += ' ';
        break;
      // Graphviz decodes HTML entities in labels: without this step a title reading "&lt;" would
      // be drawn as "<".
      case '&':
        out += "&amp;"sv;
        break;
      case '<':
        out += "&lt;"sv;
        break;
      case '>':
        out += "&gt;"sv;
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Tables are cleared or assigned anew, so a second run does not add to the first. The steps build
// on each other: positions, edge ends, groups, then the edges of each group.
void Site::plan_graphs() {
  const size_t count = model.specs.size();
  isolated.assign(count, true);
  position_of.clear();
  // emplace keeps the first spec of an id that occurs twice, so edges lead to that one.
  for (size_t i = 0; i < count; ++i) position_of.emplace(model.specs[i].record->id, i);
  const auto& at = position_of;
  edge_from.assign(model.edges.size(), kNoSpec);
  edge_to.assign(model.edges.size(), kNoSpec);
  for (size_t e = 0; e < model.edges.size(); ++e) {
    const SpecEdge& edge = model.edges[e];
    if (auto from = at.find(edge.from); from != at.end()) edge_from[e] = from->second;
    // The lookup alone does not decide: an unresolved edge keeps kNoSpec as its target even if a
    // spec has that id.
    if (edge.resolved)
      if (auto to = at.find(edge.to); to != at.end()) edge_to[e] = to->second;
    // One known end is enough: a spec whose only relation does not resolve counts as related and
    // is not listed as standing apart.
    if (edge_from[e] != kNoSpec) isolated[edge_from[e]] = false;
    if (edge_to[e] != kNoSpec) isolated[edge_to[e]] = false;
  }
  grouped = count > kGroupAbove;
  std::vector<GroupedSpec> keys;
  // keys[i] stands for spec i, so the positions in the returned groups index model.specs directly.
  // A spec without a domain gets an empty key.
  keys.reserve(count);
  for (const SpecView& spec : model.specs)
    keys.push_back({spec.record->id, spec.record->domain ? std::string_view(*spec.record->domain)
                                                         : std::string_view()});
  domains.clear();
  domain_of.assign(count, 0);
  for (SpecGroup& group : group_specs(keys, kGroupSize)) {
    // Runs before the push_back, while domains.size() is still the index of the group being added,
    // and before its specs are moved away. The first group has index 0 and the page
    // graph/domain-1.html.
    for (size_t position : group.specs) domain_of[position] = domains.size();
    // Numbered, not named: no two groups can share a file name, whatever
    // the file system folds.
    domains.push_back({std::move(group.name),
                       fmt::format("graph/domain-{}.html", domains.size() + 1),
                       std::move(group.specs)});
  }
  // Each edge goes to the groups it touches, once each, so that every
  // group's graph and page reads its own edges and not the corpus's.
  group_edges.assign(domains.size(), {});
  // Matches edges by id where group_edges matches by position. If two specs in different groups
  // share an id, an edge naming it is listed here for both groups, but there only for the group of
  // the first spec.
  group_named_edges.assign(domains.size(), {});
  std::map<std::string_view, std::vector<size_t>> groups_of_id;
  for (size_t i = 0; i < count; ++i) {
    std::vector<size_t>& groups = groups_of_id[model.specs[i].record->id];
    if (groups.empty() || groups.back() != domain_of[i]) groups.push_back(domain_of[i]);
  }
  std::vector<size_t> touched;
  // Takes `touched` in any order and with repeats, and leaves it empty for the next use. An edge
  // within group 2 gives {2, 2} and is still listed once. As edges come in rising order, each list
  // stays in the model's order.
  auto add_once = [&](std::vector<std::vector<size_t>>& lists, size_t e) {
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (size_t group : touched) lists[group].push_back(e);
    touched.clear();
  };
  for (size_t e = 0; e < model.edges.size(); ++e) {
    if (edge_from[e] != kNoSpec) touched.push_back(domain_of[edge_from[e]]);
    if (edge_to[e] != kNoSpec) touched.push_back(domain_of[edge_to[e]]);
    add_once(group_edges, e);
    const SpecEdge& edge = model.edges[e];
    if (auto found = groups_of_id.find(edge.from); found != groups_of_id.end())
      touched.insert(touched.end(), found->second.begin(), found->second.end());
    if (edge.resolved)
      if (auto found = groups_of_id.find(edge.to); found != groups_of_id.end())
        touched.insert(touched.end(), found->second.begin(), found->second.end());
    add_once(group_named_edges, e);
  }
}

DotGraph relation_graph_dot(const Site& site) {
  const ReportModel& model = site.model;
  GraphWriter writer(site, 0);
  if (!site.grouped) {
    std::vector<size_t> drawn;
    for (size_t i = 0; i < model.specs.size(); ++i)
      if (!site.isolated[i]) drawn.push_back(i);
    std::vector<size_t> every(model.edges.size());
    for (size_t e = 0; e < every.size(); ++e) every[e] = e;
    draw_edges(writer, site, drawn, every);
    return writer.finish();
  }
  // One node per domain with its counts; one edge per pair of domains.
  struct Counts {
    // `specs` leaves out those standing apart, so it can be lower than the figure in the page's
    // table of groups, which counts them too.
    size_t specs = 0, within = 0, out = 0, in = 0, unresolved = 0;
  };
  std::vector<Counts> counts(site.domains.size());
  // The pair is ordered: relations from A to B and from B to A give two arrows. The map also fixes
  // the order in which they are written.
  std::map<std::pair<size_t, size_t>, size_t> between;
  for (size_t i = 0; i < model.specs.size(); ++i)
    if (!site.isolated[i]) ++counts[site.domain_of[i]].specs;
  for (size_t e = 0; e < model.edges.size(); ++e) {
    if (site.edge_from[e] == Site::kNoSpec) continue;
    size_t from = site.domain_of[site.edge_from[e]];
    if (site.edge_to[e] == Site::kNoSpec) {
      ++counts[from].unresolved;
      continue;
    }
    size_t to = site.domain_of[site.edge_to[e]];
    if (to == from) {
      ++counts[from].within;
    } else {
      ++counts[from].out;
      ++counts[to].in;
      ++between[{from, to}];
    }
  }
  for (size_t d = 0; d < site.domains.size(); ++d) {
    const Counts& c = counts[d];
    // No edge below can name a group skipped here: an edge with both ends known makes its specs
    // not isolated, so both groups count at least one.
    if (c.specs == 0) continue;
    std::string name = site.domains[d].name.empty() ? "(no domain)" : site.domains[d].name;
    std::string figures =
        fmt::format("{} specs · {} within · {} out · {} in", c.specs, c.within, c.out, c.in);
    if (c.unresolved) figures += fmt::format(" · {} unresolved", c.unresolved);
    writer.raw(fmt::format("  d{} [label=\"{}\\n{}\", tooltip=\"{}\", URL=\"{}\"];\n", d,
                           dot_escape(shortened(name, kLabelId)), dot_escape(figures),
                           writer.tooltip(name + ": " + figures),
                           dot_escape(site.domains[d].page)));
  }
  for (const auto& [pair, n] : between) {
    std::string from = site.domains[pair.first].name, to = site.domains[pair.second].name;
    // The width grows in steps: 1 up to 5 relations, 2 from 6 to 20, 3 from 21.
    writer.raw(fmt::format("  d{} -> d{} [label=\"{}\", tooltip=\"{}\", penwidth={}];\n",
                           pair.first, pair.second, n,
                           writer.tooltip(fmt::format("{} relation(s) from {} to {}", n,
                                                      from.empty() ? "(no domain)" : from,
                                                      to.empty() ? "(no domain)" : to)),
                           n > 20  ? 3
                           : n > 5 ? 2
                                   : 1));
  }
  return writer.finish();
}

DotGraph domain_graph_dot(const Site& site, const DomainGroup& domain) {
  GraphWriter writer(site, 1);
  std::vector<size_t> drawn;
  for (size_t position : domain.specs)
    if (!site.isolated[position]) drawn.push_back(position);
  const size_t self = static_cast<size_t>(&domain - site.domains.data());
  const std::vector<size_t>& edges = site.group_edges[self];
  // Counts distinct specs outside, both directions together: 40 still draws them all, 41 does not.
  // domain_page makes the same comparison for its text, so the two must change together.
  if (outside_of(site, domain).size() <= kNeighbourLimit) {
    draw_edges(writer, site, drawn, edges);
    return writer.finish();
  }
  // So many specs outside would bury the group's own: the picture keeps the
  // relations within the group, and the table lists the rest.
  for (size_t position : drawn) writer.spec(position);
  // An edge from outside is dropped by the first test, and one to outside matches neither branch
  // at the end; unresolved names stay, each with a dangling node.
  for (size_t e : edges) {
    const size_t from = site.edge_from[e], to = site.edge_to[e];
    if (from == Site::kNoSpec || site.domain_of[from] != self) continue;
    const SpecEdge& edge = site.model.edges[e];
    if (to == Site::kNoSpec)
      writer.edge(writer.spec(from), writer.dangling(edge.to), edge);
    else if (site.domain_of[to] == self)
      writer.edge(writer.spec(from), writer.spec(to), edge);
  }
  return writer.finish();
}

std::optional<DotGraph> neighbourhood_dot(const Site& site, const SpecView& spec) {
  if (spec.outgoing.empty() && spec.incoming.empty()) return std::nullopt;
  const ReportModel& model = site.model;
  GraphWriter writer(site, 1);
  auto id_at = [&](const std::string& id) -> std::optional<size_t> {
    auto found = site.position_of.find(id);
    if (found == site.position_of.end()) return std::nullopt;
    return found->second;
  };
  size_t self = static_cast<size_t>(&spec - model.specs.data());
  // Drawn first, because a later call for the same spec would return the name without applying the
  // highlight.
  std::string focus = writer.spec(self, ", fillcolor=\"#ddf4ff\", color=\"#0550ae\", penwidth=2");
  // A spec many name would make a picture nobody reads: past a bound the
  // rest is one node, and the table below lists them all.
  auto more = [&](size_t count, bool outgoing) {
    std::string name = outgoing ? "more_out" : "more_in";
    writer.raw(fmt::format(
        "  {} [label=\"{} more\", tooltip=\"{}\", style=\"rounded,dashed\"];\n", name, count,
        writer.tooltip(fmt::format("{} more, listed in the table below", count))));
    writer.raw(outgoing ? fmt::format("  {} -> {} [style=dashed];\n", focus, name)
                        : fmt::format("  {} -> {} [style=dashed];\n", name, focus));
  };
  for (size_t i = 0; i < spec.outgoing.size(); ++i) {
    // With 45 outgoing relations, the first 40 are drawn and at i = 40 one node reads "5 more".
    if (i == kNeighbourLimit) {
      more(spec.outgoing.size() - i, true);
      break;
    }
    const SpecEdge& edge = spec.outgoing[i];
    auto to = edge.resolved ? id_at(edge.to) : std::nullopt;
    writer.edge(focus, to ? writer.spec(*to) : writer.dangling(edge.to), edge);
  }
  for (size_t i = 0; i < spec.incoming.size(); ++i) {
    if (i == kNeighbourLimit) {
      more(spec.incoming.size() - i, false);
      break;
    }
    const SpecEdge& edge = spec.incoming[i];
    // A source that is no known spec is passed over, but its relation still takes up a place
    // within the limit.
    if (auto from = id_at(edge.from)) writer.edge(writer.spec(*from), focus, edge);
  }
  return writer.finish();
}

std::string graph_page(const Site& site, const LaidOutGraph& graph) {
  const ReportModel& model = site.model;
  std::string main = "<h1>Relation graph</h1><p class=\"muted\">";
  main += site.grouped
              ? fmt::format(
                    "{} specs: one node per group (a domain, or a part of one by the words of "
                    "the ids), with how many specs it holds and how many relations stay within "
                    "it, leave it and come into it; each links to the group's own graph.",
                    model.specs.size())
              : "How the specs name each other: " + std::string(kLegend) +
                    ". Each node links to its page.";
  main += "</p><div class=\"side\"><div class=\"grow\">" + graph_block(graph) + "</div>";
  std::vector<size_t> all(model.specs.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  main += isolated_list(site, 0, all) + "</div>";
  if (site.grouped) {
    main += "<h2 id=\"r:domains\">Groups</h2>" + table_head({"Group", "Specs", "Page"});
    for (const DomainGroup& domain : site.domains)
      main += fmt::format(
          "<tr><td>{}</td><td class=\"num\">{}</td><td><a href=\"{}\">graph</a></td></tr>",
          domain.name.empty() ? "<span class=\"muted\">(no domain)</span>" : html_text(domain.name),
          domain.specs.size(), html_text(domain.page));
    main += "</tbody></table>";
  }
  std::vector<const SpecEdge*> edges;
  for (const SpecEdge& edge : model.edges) edges.push_back(&edge);
  main += "<h2 id=\"r:edges\">Relations</h2>" + relations_table(site, 0, edges);
  return render_page({0, "Relation graph", "graph"}, model.freshness, main);
}

std::string domain_page(const Site& site, const DomainGroup& domain, const LaidOutGraph& graph) {
  const ReportModel& model = site.model;
  std::string name = domain.name.empty() ? "(no domain)" : domain.name;
  const size_t outside = outside_of(site, domain).size();
  std::string main =
      "<h1>" + html_text("Group " + name) + "</h1><p class=\"muted\">" +
      html_text(outside <= kNeighbourLimit
                    ? fmt::format("{} spec(s) of this group, and the specs outside it they "
                                  "name or are named by (dashed): ",
                                  domain.specs.size())
                    : fmt::format("{} spec(s) of this group and the relations among them; "
                                  "the {} specs outside it that they name or are named by are "
                                  "in the table below: ",
                                  domain.specs.size(), outside)) +
      html_text(kLegend) + ".</p>";
  main += "<div class=\"side\"><div class=\"grow\">" + graph_block(graph) + "</div>" +
          isolated_list(site, 1, domain.specs) + "</div>";
  const size_t self = static_cast<size_t>(&domain - site.domains.data());
  std::vector<const SpecEdge*> edges;
  // Uses the list matched by id, which also holds the relations to outside specs that a reduced
  // picture leaves out.
  for (size_t e : site.group_named_edges[self]) edges.push_back(&model.edges[e]);
  main += "<h2 id=\"r:edges\">Relations</h2>" + relations_table(site, 1, edges);
  return render_page({1, "Group " + name, "graph"}, model.freshness, main);
}

std::string Site::spec_link(int depth, std::string_view id) const {
  std::string out;
  append_spec_link(out, depth, id);
  return out;
}

// The id comes out as a link if it has a page, else as plain text with the same class, so callers
// need not check first.
void Site::append_spec_link(std::string& out, int depth, std::string_view id) const {
  auto page = spec_pages.find(id);
  if (page == spec_pages.end()) {
    out += "<span class=\"mono\">"sv;
    append_html_text(out, id);
    out += "</span>"sv;
    return;
  }
  out += "<a class=\"mono\" href=\""sv;
  // Page paths are relative to the site's root: from depth 1, "a.html" becomes "../a.html".
  for (int i = 0; i < depth; ++i) out += "../";
  append_html_text(out, page->second);
  out += "\">"sv;
  append_html_text(out, id);
  out += "</a>"sv;
}

std::string Site::source_link(int depth, std::string_view path, std::optional<uint64_t> first,
                              std::optional<uint64_t> last) const {
  std::string out;
  append_source_link(out, depth, path, first, last);
  return out;
}

// Only the path is shown as text; the line numbers are passed on for the href alone.
void Site::append_source_link(std::string& out, int depth, std::string_view path,
                              std::optional<uint64_t> first, std::optional<uint64_t> last) const {
  out += "<a class=\"mono\" href=\""sv;
  links.append_href_html(out, depth, path, first, last);
  out += "\">"sv;
  append_html_text(out, path);
  out += "</a>"sv;
}

}  // namespace brackwell::report
