/*
 * Turns the references that a registry's specs make to one another into two views: a list of typed
 * edges between specs, and a map from each cited obligation to its citers. Both walks go through
 * the records in registry order and build one lookup of ids first, so a reference and its resolved
 * record agree between the two. They differ on failure: an edge whose target does not resolve is
 * kept as written, while such a citation is dropped.
 */
#include "core/report/spec_relations.h"

#include <set>
#include <tuple>

#include <fmt/format.h>

#include "core/spec/obligation_ref.h"
#include "core/spec/spec_ref_match.h"

namespace brackwell::report {
namespace {

// References resolved as resolve_spec resolves them, each answered by
// lookup: every spec names others, so offering every id to each reference
// would grow with the square of the corpus.
class RegistryRefs {
 public:
  explicit RegistryRefs(const RegistryDocument& registry) : registry_(registry) {
    for (const SpecRecord& record : registry.specs) ids_.add(record.id);
  }

  // The pointer leads into the registry's own specs, so it holds only while that registry lives
  // unchanged. Null means the reference did not resolve to a single id.
  const SpecRecord* resolve(std::string_view reference) const {
    SpecRefMatch match = ids_.match(reference);
    const auto* resolved = std::get_if<SpecRefResolved>(&match);
    return resolved ? find_sorted_record(registry_.specs, resolved->id) : nullptr;
  }

 private:
  const RegistryDocument& registry_;
  SpecRefIndex ids_;
};

class EdgeCollector {
 public:
  explicit EdgeCollector(const RegistryRefs& refs) : refs_(refs) {}

  void add(const std::string& from, std::string_view reference, EdgeKind kind) {
    SpecEdge edge{from, std::string(reference), false, kind};
    if (const SpecRecord* named = refs_.resolve(reference)) {
      edge.to = named->id;
      edge.resolved = true;
    }
    // The key is built after resolution, so two spellings of one spec collapse into a single edge.
    // The set takes copies of the strings before the edge is moved away.
    if (seen_.insert({edge.from, edge.to, kind}).second) edges_.push_back(std::move(edge));
  }

  // Empties the collector, so call it once, after the last add.
  std::vector<SpecEdge> take() { return std::move(edges_); }

 private:
  const RegistryRefs& refs_;
  std::set<std::tuple<std::string, std::string, EdgeKind>> seen_;
  std::vector<SpecEdge> edges_;
};

// The spec part of "<spec>#<obligation>" resolved, or nothing.
std::optional<std::string> cited_key(const RegistryRefs& refs, std::string_view text) {
  auto ref = parse_obligation_ref(text);
  if (!ref) return std::nullopt;
  const SpecRecord* named = refs.resolve(ref->spec);
  if (!named) return std::nullopt;
  // Only the spec part is checked; the obligation id is copied as written, whether or not the
  // named spec has it.
  return named->id + "#" + std::string(ref->obligation);
}

}  // namespace

std::string_view edge_kind_name(EdgeKind kind) {
  switch (kind) {
    case EdgeKind::DependsOn:
      return "depends_on";
    case EdgeKind::Extends:
      return "extends";
    case EdgeKind::Refines:
      return "refines";
    case EdgeKind::Supersedes:
      return "supersedes";
    case EdgeKind::Amends:
      return "amends";
    case EdgeKind::Conflicts:
      return "conflicts";
  }
  // Reached only by a value outside the enumerators.
  return "depends_on";
}

std::vector<SpecEdge> collect_spec_edges(const RegistryDocument& registry) {
  const RegistryRefs refs(registry);
  EdgeCollector edges(refs);
  for (const SpecRecord& record : registry.specs) {
    for (const std::string& target : record.depends_on)
      edges.add(record.id, target, EdgeKind::DependsOn);
    for (const ExtendItem& item : record.extends)
      edges.add(record.id, item.spec, EdgeKind::Extends);
    for (const RefineItem& item : record.refines)
      for (const std::string& target : item.refines_specs)
        edges.add(record.id, target, EdgeKind::Refines);
    for (const SupersedeItem& item : record.supersedes)
      edges.add(record.id, item.spec(), EdgeKind::Supersedes);
    for (const std::string& target : record.amends) edges.add(record.id, target, EdgeKind::Amends);
    for (const Conflict& conflict : record.conflicts) {
      // A conflict names an obligation but the edge joins specs, so conflicts with "a#x" and "a#y"
      // give one edge to a. Text that does not parse is tried whole as a spec reference.
      auto ref = parse_obligation_ref(conflict.obligation);
      edges.add(record.id, ref ? ref->spec : std::string_view(conflict.obligation),
                EdgeKind::Conflicts);
    }
  }
  return edges.take();
}

std::map<std::string, std::vector<Citation>> collect_citations(const RegistryDocument& registry) {
  const RegistryRefs refs(registry);
  std::map<std::string, std::vector<Citation>> cited;
  auto add = [&](std::string_view text, const std::string& by, std::string how) {
    // Repeats are kept: a spec that both impacts and conflicts with one obligation is listed twice
    // under it.
    if (auto key = cited_key(refs, text)) cited[*key].push_back({by, std::move(how)});
  };
  for (const SpecRecord& record : registry.specs) {
    for (const Impact& impact : record.impacts)
      add(impact.obligation, record.id, fmt::format("impacts ({})", name_of(impact.nature)));
    for (const Conflict& conflict : record.conflicts)
      add(conflict.obligation, record.id,
          fmt::format("conflicts ({})", name_of(conflict.resolution)));
    // Withdrawn declarations still count as citations, marked at the end, as in "traceability
    // balance-fn (implemented-by), withdrawn".
    for (const TraceDeclaration& trace : record.traceability)
      add(trace.obligation, record.id,
          fmt::format("traceability {} ({}){}", trace.id, name_of(trace.relation),
                      trace.withdrawn ? ", withdrawn" : ""));
  }
  return cited;
}

}  // namespace brackwell::report
