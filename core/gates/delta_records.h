#pragma once
// What the delta says of one changed path: its change kind, the classes of
// governance it touches, and the records that explain a verification, an
// authority or a lifecycle change; with their JSON forms.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_value.h"

namespace brackwell {

// In the order of every list and set of classes (which is also alphabetical).
enum class ChangeClass : uint8_t {
  Authority,
  Bypassed,
  Constitutional,
  Derived,
  Implementation,
  Lifecycle,
  Policy,
  Relocation,
  Requirement,
  Unknown,
  Unowned,
  Verification,
};
inline constexpr size_t kChangeClassCount = 12;

// "authority", "bypassed", ...
std::string_view change_class_name(ChangeClass value);
// Every class, in order.
const std::array<ChangeClass, kChangeClassCount>& all_change_classes();
// The classes whose change is judged under the base revision's policy.
bool is_prior_policy_class(ChangeClass value);

// A set of classes, listed in class order.
class ChangeClasses {
 public:
  void add(ChangeClass value) { bits_ |= bit(value); }
  void add(ChangeClasses other) { bits_ |= other.bits_; }
  bool contains(ChangeClass value) const { return (bits_ & bit(value)) != 0; }
  bool empty() const { return bits_ == 0; }
  std::vector<ChangeClass> list() const;
  bool operator==(const ChangeClasses&) const = default;

 private:
  static uint16_t bit(ChangeClass value) { return uint16_t(1u << static_cast<unsigned>(value)); }
  uint16_t bits_ = 0;
};

enum class ChangeKind : uint8_t { Added, Deleted, Modified };
std::string_view change_kind_name(ChangeKind kind);

struct VerificationChange {
  std::optional<std::string> base_plan_hash;  // absent when the document is absent there
  std::optional<std::string> head_plan_hash;
  uint64_t commands_only_in_base = 0;
  uint64_t commands_only_in_head = 0;
  bool operator==(const VerificationChange&) const = default;
};

struct LifecycleChange {
  Json base;
  Json head;
  bool operator==(const LifecycleChange&) const = default;
};

// Relation kind ("extends", "depends_on", ...) to items, as JSON values.
using RelationEdges = std::map<std::string, std::vector<Json>>;

struct AuthorityChange {
  std::vector<std::string> base_owners;  // bytewise
  std::vector<std::string> head_owners;  // bytewise
  RelationEdges edges_added;
  RelationEdges edges_removed;
  bool operator==(const AuthorityChange&) const = default;
};

struct DeltaChange {
  std::string path;
  ChangeKind change = ChangeKind::Modified;
  ChangeClasses classes;
  std::optional<VerificationChange> verification;
  std::optional<AuthorityChange> authority;
  std::map<std::string, LifecycleChange> lifecycle;  // frontmatter key to its change
  bool operator==(const DeltaChange&) const = default;
};

// The class names, in order.
Json change_classes_to_json(ChangeClasses classes);
// The members of each record; optional members and empty maps left out.
Json serialize_verification_change(const VerificationChange& change);
Json serialize_authority_change(const AuthorityChange& change);
Json serialize_delta_change(const DeltaChange& change);

}  // namespace brackwell
