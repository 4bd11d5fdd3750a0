#pragma once
// The pages of the site, each a pure function of the model: the same model
// gives the same bytes.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/report/report_model.h"
#include "report/source_links.h"

namespace brackwell::report {

struct Site {
  const ReportModel& model;
  const SourceLinks& links;
  std::map<std::string, std::string, std::less<>> spec_pages;  // id to "specs/{name}"
  // A spec.md's repository path to its page, for links between bodies; the
  // first spec of the registry that has the path holds it.
  std::map<std::string, std::string, std::less<>> pages_by_spec_path;
  // A governed file's path to the name of the package listing it; the last
  // package in the model's order when more than one does.
  std::map<std::string, std::string, std::less<>> package_of_file;

  // "<a href=...>id</a>" for a spec of the registry, the id as text otherwise.
  std::string spec_link(int depth, std::string_view id) const;
  // A file (and line range) of the repository linked as the site links code.
  std::string source_link(int depth, std::string_view path,
                          std::optional<uint64_t> first = std::nullopt,
                          std::optional<uint64_t> last = std::nullopt) const;
};

std::string overview_page(const Site& site);
std::string spec_page(const Site& site, const SpecView& spec);
std::string package_page(const Site& site, const PackageView& package);
std::string matrix_page(const Site& site, const PackageView& package);
std::string matrix_csv(const PackageView& package);
// The page around the laid-out graph (SVG text) or the reason there is none.
std::string graph_page(const Site& site, const std::string& svg, std::string_view problem);

// The relation graph in DOT, every label escaped for Graphviz.
std::string relation_graph_dot(const Site& site);
// A DOT double-quoted string's content: quotes and backslashes escaped (so
// Graphviz's \N, \G, \l and the rest stay text), line breaks made spaces,
// '&' and '<', '>' written as entities the SVG writer passes through.
std::string dot_escape(std::string_view text);

}  // namespace brackwell::report
