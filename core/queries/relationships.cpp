/*
 * Gathers a spec's links in both directions. The outgoing lists are copied from the spec's own
 * record, while the incoming ones are stored nowhere and are found by scanning all records for its
 * id. The result owns its strings and is passed to the JSON or text output.
 */
#include "core/queries/relationships.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/queries/resolve_spec.h"

namespace brackwell {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Compares just the spec named by each item, whatever else the item carries.
bool supersedes_id(const SpecRecord& record, std::string_view id) {
  return std::any_of(record.supersedes.begin(), record.supersedes.end(),
                     [&](const SupersedeItem& item) { return item.spec() == id; });
}

}  // namespace

Result<RelationshipNeighborhood> query_relationships(const RegistryDocument& registry,
                                                     std::string_view reference) {
  auto found = resolve_spec(registry, reference);
  if (!found) return fail(std::move(found.error()));
  const SpecRecord& spec = **found;
  RelationshipNeighborhood out;
  // From here on the resolved id is used, not the caller's reference, since the scan compares ids
  // exactly.
  out.id = spec.id;
  out.depends_on = spec.depends_on;
  out.amends = spec.amends;
  for (const SupersedeItem& item : spec.supersedes) out.supersedes.push_back(item.spec());
  // The three tests are independent, so a record that both amends and depends on the spec appears
  // in both lists.
  for (const SpecRecord& record : registry.specs) {
    if (supersedes_id(record, spec.id)) out.superseded_by.push_back(record.id);
    if (contains(record.amends, spec.id)) out.amended_by.push_back(record.id);
    if (contains(record.depends_on, spec.id)) out.depended_on_by.push_back(record.id);
  }
  return out;
}

Json relationships_json(const RelationshipNeighborhood& n) {
  return Json{{"id", n.id},
              {"dependsOn", n.depends_on},
              {"supersedes", n.supersedes},
              {"amends", n.amends},
              {"supersededBy", n.superseded_by},
              {"amendedBy", n.amended_by},
              {"dependedOnBy", n.depended_on_by}};
}

std::vector<std::string> render_relationships(const RelationshipNeighborhood& n) {
  std::vector<std::string> lines{n.id};
  // Appends to the captured lines, so the order of the calls below is the order of the output.
  auto group = [&](std::string_view label, const std::vector<std::string>& ids) {
    if (!ids.empty()) lines.push_back(fmt::format("  {}: {}", label, fmt::join(ids, ", ")));
  };
  group("depends_on", n.depends_on);
  group("supersedes", n.supersedes);
  group("amends", n.amends);
  group("superseded_by (incoming)", n.superseded_by);
  group("amended_by (incoming)", n.amended_by);
  group("depended_on_by (incoming)", n.depended_on_by);
  return lines;
}

}  // namespace brackwell
