#pragma once
// `scope compare`: where two declared scopes collide, by path and role alone.
// Nothing is resolved: references, `with` lists and ownership play no part.

#include <optional>
#include <string>
#include <vector>

#include "core/gates/scope_request.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

struct ScopeIdentity {
  std::string own_spec;  // as written
  std::optional<std::string> id;
  bool operator==(const ScopeIdentity&) const = default;
};

struct ScopeConflictSide {
  std::string path;
  ScopeRole role = ScopeRole::Mutable;
  bool operator==(const ScopeConflictSide&) const = default;
};

struct ScopeConflict {
  std::string kind;  // "both-mutable", "changed-under-read" or "mutable-shared"
  ScopeConflictSide a;
  ScopeConflictSide b;
  bool operator==(const ScopeConflict&) const = default;
};

struct ScopeComparison {
  ScopeIdentity a;
  ScopeIdentity b;
  std::vector<ScopeConflict> conflicts;  // by kind, then a's path, then b's
  bool operator==(const ScopeComparison&) const = default;
};

// Validates the first document, then the second.
Result<ScopeComparison> compare_scopes(const ScopeRequest& first, const ScopeRequest& second);

Json serialize_scope_comparison(const ScopeComparison& comparison);

// One line per conflict, then "conflicts: {}".
std::vector<std::string> render_scope_conflicts(const ScopeComparison& comparison);

}  // namespace brackwell
