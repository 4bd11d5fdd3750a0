#include "core/gates/scope_comparison.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "core/gates/scope_paths.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The kind of a colliding pair by the first path's role (rows) and the
// second's (columns); empty where two intentions can stand together.
constexpr std::string_view kConflictKinds[3][3] = {
    {"both-mutable", "mutable-shared", "changed-under-read"},
    {"mutable-shared", "", "changed-under-read"},
    {"changed-under-read", "changed-under-read", ""},
};

ScopeIdentity scope_identity_of(const ScopeRequest& request) {
  return {request.own_spec, request.id};
}

Json side_json(const ScopeConflictSide& side) {
  return Json{{"path", side.path}, {"role", scope_role_name(side.role)}};
}

Json identity_json(const ScopeIdentity& identity) {
  Json out{{"ownSpec", identity.own_spec}};
  if (identity.id) out["id"] = *identity.id;
  return out;
}

}  // namespace

Result<ScopeComparison> compare_scopes(const ScopeRequest& first, const ScopeRequest& second) {
  auto a = validate_scope_request(first);
  if (!a) return fail(std::move(a.error()));
  auto b = validate_scope_request(second);
  if (!b) return fail(std::move(b.error()));

  // Each document's paths are sorted and distinct, so the second's can be
  // searched for each of the first's.
  std::vector<std::string_view> b_paths;
  b_paths.reserve(b->size());
  for (const NormalizedScopePath& path : *b) b_paths.push_back(path.path);
  ScopeComparison comparison{scope_identity_of(first), scope_identity_of(second), {}};
  std::vector<size_t> found;
  for (const NormalizedScopePath& x : *a) {
    find_overlapping_paths(b_paths, x.path, found);
    for (const size_t at : found) {
      const NormalizedScopePath& y = (*b)[at];
      const std::string_view kind =
          kConflictKinds[static_cast<size_t>(x.role)][static_cast<size_t>(y.role)];
      if (kind.empty()) continue;
      comparison.conflicts.push_back({std::string(kind), {x.path, x.role}, {y.path, y.role}});
    }
  }
  std::stable_sort(comparison.conflicts.begin(), comparison.conflicts.end(),
                   [](const ScopeConflict& l, const ScopeConflict& r) {
                     return std::tie(l.kind, l.a.path, l.b.path) <
                            std::tie(r.kind, r.a.path, r.b.path);
                   });
  return comparison;
}

Json serialize_scope_comparison(const ScopeComparison& comparison) {
  Json conflicts = Json::array();
  for (const ScopeConflict& conflict : comparison.conflicts)
    conflicts.push_back(
        Json{{"kind", conflict.kind}, {"a", side_json(conflict.a)}, {"b", side_json(conflict.b)}});
  return Json{{"a", identity_json(comparison.a)},
              {"b", identity_json(comparison.b)},
              {"conflicts", std::move(conflicts)}};
}

std::vector<std::string> render_scope_conflicts(const ScopeComparison& comparison) {
  std::vector<std::string> lines;
  lines.reserve(comparison.conflicts.size() + 1);
  for (const ScopeConflict& conflict : comparison.conflicts)
    lines.push_back(
        fmt::format("{}  {} ({})  {} ({})", conflict.kind,
                    escape_control_characters(conflict.a.path), scope_role_name(conflict.a.role),
                    escape_control_characters(conflict.b.path), scope_role_name(conflict.b.role)));
  lines.push_back(fmt::format("conflicts: {}", comparison.conflicts.size()));
  return lines;
}

}  // namespace brackwell
