#pragma once
// `scope compare`: where two declared scopes collide, by path and role alone.
// Nothing is resolved: references, `with` lists and ownership play no part.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gates/scope_paths.h"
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

// Both documents validated, their paths in path order: what the conflicts
// are made from, one at a time. Two documents of n nested paths each
// (`d/`, `d/d/`, ...) collide n * n times with paths of length up to n, so
// the answer is only ever streamed.
struct ScopeComparisonInputs {
  ScopeIdentity a;
  ScopeIdentity b;
  std::vector<NormalizedScopePath> a_paths;
  std::vector<NormalizedScopePath> b_paths;
};

// Validates the first document, then the second.
Result<ScopeComparisonInputs> prepare_scope_comparison(const ScopeRequest& first,
                                                       const ScopeRequest& second);

using ScopeConflictVisitor = std::function<void(std::string_view kind, const NormalizedScopePath& a,
                                                const NormalizedScopePath& b)>;
// Every conflict in the comparison's order (kind, a's path, b's path), none kept.
void for_each_scope_conflict(const ScopeComparisonInputs& inputs,
                             const ScopeConflictVisitor& visit);

// Takes each piece of an answer as it is made.
using TextSink = std::function<void(std::string_view)>;
// The bytes of render_scope_conflicts, one line feed after each line.
void write_scope_conflicts_text(const ScopeComparisonInputs& inputs, const TextSink& sink);
// The bytes of the stamped read document of serialize_scope_comparison; a
// text that is not UTF-8 fails before anything is written.
Result<void> write_scope_comparison_document(const ScopeComparisonInputs& inputs,
                                             const TextSink& sink);

// The comparison held whole, for callers with small documents.
Result<ScopeComparison> compare_scopes(const ScopeRequest& first, const ScopeRequest& second);

Json serialize_scope_comparison(const ScopeComparison& comparison);

// One line per conflict, then "conflicts: {}".
std::vector<std::string> render_scope_conflicts(const ScopeComparison& comparison);

}  // namespace brackwell
