#pragma once
// A scope's declared paths validated and normalised: each path refused when
// it is empty, absolute or climbs with "..", taken in its plain form
// (plain_repo_path), repeats merged, and no path declared under two roles,
// directly or by one lying below the other.

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/gates/scope_request.h"
#include "core/support/command_error.h"

namespace brackwell {

struct NormalizedScopePath {
  std::string path;  // plain form; a trailing '/' marks a directory
  ScopeRole role = ScopeRole::Mutable;
  std::set<std::string> with;  // references as written; empty unless shared
  bool operator==(const NormalizedScopePath&) const = default;
};

// Two paths are one or one lies below the other (match_path_pattern either
// way round).
bool paths_overlap(std::string_view a, std::string_view b);

// The positions, ascending, of the paths of `sorted` (bytewise ascending,
// each path once) that overlap `path`: found by lookup rather than by
// comparing every path, so that two large scopes do not meet pairwise.
void find_overlapping_paths(std::span<const std::string_view> sorted, std::string_view path,
                            std::vector<size_t>& out);

// The plain form of the path, or the scope's own refusal of it.
Result<std::string> validate_scope_path(std::string_view path);

// Ordered by path. Refuses a scope without paths, a bad path, a shared path
// with an empty `with`, and the first pair of candidates (mutable, then
// shared, then readOnly paths, each group bytewise) of two roles that overlap.
Result<std::vector<NormalizedScopePath>> validate_scope_request(const ScopeRequest& request);

}  // namespace brackwell
