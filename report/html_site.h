#pragma once
// The pages of the site, each a pure function of the model: the same model
// gives the same bytes.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/report/report_model.h"
#include "report/graph_layout.h"
#include "report/source_links.h"

namespace brackwell::report {

// A graph as laid out: the SVG, or why there is none.
using LaidOutGraph = std::expected<std::string, std::string>;

// One group of a large corpus's graph (graph_groups.h: a domain, or a part
// of one), for the corpus graph and the group's own page.
struct DomainGroup {
  std::string name;
  std::string page;           // "graph/domain-{n}.html"
  std::vector<size_t> specs;  // positions in the model, in its order
};

struct Site {
  const ReportModel& model;
  const SourceLinks& links;
  std::map<std::string, std::string, std::less<>> spec_pages;  // id to "specs/{name}"
  // A spec.md's repository path to its page, for links between bodies; the
  // first spec of the registry that has the path holds it.
  std::map<std::string, std::string, std::less<>> pages_by_spec_path;
  // A governed file's path to the name of the package listing it; the last
  // package in the model's order when more than one does. Views of the
  // model's strings: there is one for every file of every package.
  std::unordered_map<std::string_view, std::string_view> package_of_file;
  // The relation graph: specs that name none and are named by none stand
  // apart; above kGroupAbove specs the corpus graph shows groups.
  std::vector<bool> isolated;  // by position in the model
  bool grouped = false;
  std::vector<DomainGroup> domains;                        // by name
  std::vector<size_t> domain_of;                           // each spec's group, by position
  std::map<std::string, size_t, std::less<>> position_of;  // the first spec of each id
  // Each edge of the model's ends, as positions (kNoSpec for a name no spec
  // has, or a relation that does not resolve), so a group's graph looks up
  // no name.
  static constexpr size_t kNoSpec = static_cast<size_t>(-1);
  std::vector<size_t> edge_from, edge_to;
  // Each group's edges, in the model's order: those with an end at one of
  // its specs' positions, and those naming the id of one of its specs.
  std::vector<std::vector<size_t>> group_edges, group_named_edges;

  // Fills the graph's plan above from the model.
  void plan_graphs();

  // "<a href=...>id</a>" for a spec of the registry, the id as text otherwise.
  std::string spec_link(int depth, std::string_view id) const;
  void append_spec_link(std::string& out, int depth, std::string_view id) const;
  // A file (and line range) of the repository linked as the site links code.
  std::string source_link(int depth, std::string_view path,
                          std::optional<uint64_t> first = std::nullopt,
                          std::optional<uint64_t> last = std::nullopt) const;
  void append_source_link(std::string& out, int depth, std::string_view path,
                          std::optional<uint64_t> first = std::nullopt,
                          std::optional<uint64_t> last = std::nullopt) const;
};

std::string overview_page(const Site& site);
// `neighbourhood` is the spec's laid-out graph, null when it was not laid out.
std::string spec_page(const Site& site, const SpecView& spec, const LaidOutGraph* neighbourhood);
// What a review looks for: claims that do not resolve, obligations without
// an implemented-by or tested-by trace, traces that do not hold, specs that
// claim nothing, the lint's findings.
std::string gaps_page(const Site& site);
// How many rows the gaps page lists.
size_t count_gaps(const ReportModel& model);
std::string package_page(const Site& site, const PackageView& package);
std::string matrix_page(const Site& site, const PackageView& package);
std::string matrix_csv(const PackageView& package);
// The page around the laid-out corpus graph, or the reason there is none.
std::string graph_page(const Site& site, const LaidOutGraph& graph);
// A domain's page: its specs, what they name and what names them.
std::string domain_page(const Site& site, const DomainGroup& domain, const LaidOutGraph& graph);

// Above this many specs the corpus graph draws one node per group.
inline constexpr size_t kGroupAbove = 150;
// The most specs one group holds, and the most domains drawn each as its
// own node: a group's graph of more specs than this, in a corpus whose
// specs name several others each, is too dense to follow.
inline constexpr size_t kGroupSize = 60;

// The corpus graph in DOT: the specs with a relation, or their domains.
DotGraph relation_graph_dot(const Site& site);
// The graph of one group's specs and the specs they touch; past forty of
// those, only the relations within the group.
DotGraph domain_graph_dot(const Site& site, const DomainGroup& domain);
// A spec, the specs it names and those that name it, one hop; nothing for
// a spec with no relation.
std::optional<DotGraph> neighbourhood_dot(const Site& site, const SpecView& spec);
// A DOT double-quoted string's content: quotes and backslashes escaped (so
// Graphviz's \N, \G, \l and the rest stay text), line breaks made spaces,
// '&' and '<', '>' written as entities the SVG writer passes through.
std::string dot_escape(std::string_view text);

}  // namespace brackwell::report
