#pragma once
// How the specs of a registry name each other: the edges of the relation
// graph, and who cites an obligation.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/shard.h"

namespace brackwell::report {

enum class EdgeKind : uint8_t { DependsOn, Extends, Refines, Supersedes, Amends, Conflicts };

std::string_view edge_kind_name(EdgeKind kind);

struct SpecEdge {
  std::string from;      // a record's id
  std::string to;        // the id named, resolved like `registry` resolves it; else as written
  bool resolved = true;  // `to` is a record's id
  EdgeKind kind = EdgeKind::DependsOn;
  bool operator==(const SpecEdge&) const = default;
};

// Every edge, by source record in registry order and then in declaration
// order, each (from, to, kind) once.
std::vector<SpecEdge> collect_spec_edges(const RegistryDocument& registry);

struct Citation {
  std::string spec_id;  // the citing spec
  std::string how;      // "impacts (informs)", "traceability balance-fn (implemented-by)", ...
  bool operator==(const Citation&) const = default;
};

// Who names each obligation in impacts, conflicts or traceability
// declarations, keyed "<spec id>#<obligation id>" with the spec part
// resolved to a record's id; citations in registry order.
std::map<std::string, std::vector<Citation>> collect_citations(const RegistryDocument& registry);

}  // namespace brackwell::report
