#pragma once
// `scope evaluate` over loaded values: every declared path of a scope with
// the specs that own it in the committed index, and a finding wherever the
// declaration and the ownership disagree. Findings carry a code, no
// severity and no message.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/gates/scope_request.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

struct ScopeEntry {
  std::string path;
  ScopeRole role = ScopeRole::Mutable;
  std::vector<std::string> owners;  // bytewise, the own spec included
  std::vector<std::string> with;    // resolved ids, bytewise; shared paths only
  bool operator==(const ScopeEntry&) const = default;
};

// "S-001": a mutable or shared path nobody owns; "S-002": a mutable path
// another spec owns; "S-003": a shared path whose other owners are not the
// specs its `with` names.
struct ScopeFinding {
  std::string code;
  std::string path;
  std::optional<std::string> own_spec;
  std::vector<std::string> owners;  // the owners other than the own spec
  std::vector<std::string> with;
  bool operator==(const ScopeFinding&) const = default;
};

struct ScopeEvaluation {
  std::string own_spec;  // resolved
  std::string index_hash;
  std::vector<ScopeEntry> entries;  // by path
  std::vector<ScopeFinding> findings;
  std::optional<std::string> id;
  bool operator==(const ScopeEvaluation&) const = default;
};

// The owners of a directory path (one ending in '/'): the specs with an
// owning location or an implementing path that overlaps it, closed under
// whole supersession.
std::set<std::string> find_directory_owners(std::string_view directory, const CodebaseIndex& index,
                                            const SupersessionMap& supersession);

// Validates the request, then resolves every reference (all failures in one
// not-found error) before any path is evaluated.
Result<ScopeEvaluation> evaluate_scope(const Config& config, const RegistryDocument& registry,
                                       const CodebaseIndex& index, const ScopeRequest& request);

// Members by key; `id` only when given, `with` only on shared entries, and a
// finding's `ownSpec`, `owners` and `with` only when present and not empty.
Json serialize_scope_evaluation(const ScopeEvaluation& evaluation);

// One line per entry, then one per finding; nothing else.
std::vector<std::string> render_scope_evaluation(const ScopeEvaluation& evaluation);

}  // namespace brackwell
