/*
 * Names the classes and change kinds and turns the records of one changed path into JSON. A
 * class's numeric value is its index in the name table here and its bit in ChangeClasses, so both
 * tables must follow the enum's order. serialize_delta_change builds the whole object, calling the
 * other serializers for the nested records that are present.
 */
#include "core/gates/delta_records.h"

namespace brackwell {
namespace {

// Looked up by the enum's numeric value: ChangeClass::Derived is 3, so entry 3 must be "derived".
// A new class has to be inserted at the same place here, in the enum and in kAllClasses, with
// kChangeClassCount raised.
constexpr std::array<std::string_view, kChangeClassCount> kClassNames = {
    "authority", "bypassed",   "constitutional", "derived", "implementation", "lifecycle",
    "policy",    "relocation", "requirement",    "unknown", "unowned",        "verification",
};

constexpr std::array<ChangeClass, kChangeClassCount> kAllClasses = {
    ChangeClass::Authority, ChangeClass::Bypassed,       ChangeClass::Constitutional,
    ChangeClass::Derived,   ChangeClass::Implementation, ChangeClass::Lifecycle,
    ChangeClass::Policy,    ChangeClass::Relocation,     ChangeClass::Requirement,
    ChangeClass::Unknown,   ChangeClass::Unowned,        ChangeClass::Verification,
};

Json edges_to_json(const RelationEdges& edges) {
  Json out = Json::object();
  for (const auto& [kind, items] : edges) out[kind] = Json(items);
  return out;
}

}  // namespace

std::string_view change_class_name(ChangeClass value) {
  return kClassNames[static_cast<size_t>(value)];
}

const std::array<ChangeClass, kChangeClassCount>& all_change_classes() {
  return kAllClasses;
}

// Bypassed, Derived, Implementation, Relocation and Unowned reach the default. A class added to
// the enum lands there too, and so does not ask for the base's policy, until it is listed here.
bool is_prior_policy_class(ChangeClass value) {
  switch (value) {
    case ChangeClass::Authority:
    case ChangeClass::Constitutional:
    case ChangeClass::Lifecycle:
    case ChangeClass::Policy:
    case ChangeClass::Requirement:
    case ChangeClass::Unknown:
    case ChangeClass::Verification:
      return true;
    default:
      return false;
  }
}

// Walks the table instead of keeping insertion order: adding Policy (bit 6) and then Authority
// (bit 0) gives bits 0x41 and the list Authority, Policy.
std::vector<ChangeClass> ChangeClasses::list() const {
  std::vector<ChangeClass> out;
  for (ChangeClass value : kAllClasses)
    if (contains(value)) out.push_back(value);
  return out;
}

std::string_view change_kind_name(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added:
      return "added";
    case ChangeKind::Deleted:
      return "deleted";
    case ChangeKind::Modified:
      break;
  }
  return "modified";
}

Json change_classes_to_json(ChangeClasses classes) {
  Json out = Json::array();
  for (ChangeClass value : classes.list()) out.push_back(change_class_name(value));
  return out;
}

Json serialize_verification_change(const VerificationChange& change) {
  Json out = {{"commandsOnlyInBase", change.commands_only_in_base},
              {"commandsOnlyInHead", change.commands_only_in_head}};
  // A side without the document has no hash member at all, which a reader can tell from a hash
  // that is present on both sides but differs.
  if (change.base_plan_hash) out["basePlanHash"] = *change.base_plan_hash;
  if (change.head_plan_hash) out["headPlanHash"] = *change.head_plan_hash;
  return out;
}

Json serialize_authority_change(const AuthorityChange& change) {
  Json out = {{"baseOwners", change.base_owners}, {"headOwners", change.head_owners}};
  if (!change.edges_added.empty()) out["edgesAdded"] = edges_to_json(change.edges_added);
  if (!change.edges_removed.empty()) out["edgesRemoved"] = edges_to_json(change.edges_removed);
  return out;
}

Json serialize_delta_change(const DeltaChange& change) {
  Json out = {{"path", change.path},
              {"change", change_kind_name(change.change)},
              {"classes", change_classes_to_json(change.classes)}};
  if (change.verification)
    out["verification"] = serialize_verification_change(*change.verification);
  if (change.authority) out["authority"] = serialize_authority_change(*change.authority);
  if (!change.lifecycle.empty()) {
    Json lifecycle = Json::object();
    for (const auto& [key, moved] : change.lifecycle)
      lifecycle[key] = {{"base", moved.base}, {"head", moved.head}};
    out["lifecycle"] = std::move(lifecycle);
  }
  return out;
}

}  // namespace brackwell
