#pragma once
// `registry relationships`: what a spec names and what names it.

#include <string>
#include <string_view>
#include <vector>

#include "core/records/shard.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

struct RelationshipNeighborhood {
  std::string id;
  std::vector<std::string> depends_on;  // the record's own lists, as stored
  std::vector<std::string> supersedes;
  std::vector<std::string> amends;
  // Incoming, in registry order, matched byte for byte (an ordinal elsewhere
  // does not name the spec); each record at most once.
  std::vector<std::string> superseded_by;
  std::vector<std::string> amended_by;
  std::vector<std::string> depended_on_by;
  bool operator==(const RelationshipNeighborhood&) const = default;
};

Result<RelationshipNeighborhood> query_relationships(const RegistryDocument& registry,
                                                     std::string_view reference);

// Every member, the six lists even when empty.
Json relationships_json(const RelationshipNeighborhood& neighborhood);

// The id alone, then "  {label}: {ids}" for each group that is not empty.
std::vector<std::string> render_relationships(const RelationshipNeighborhood& neighborhood);

}  // namespace brackwell
