#pragma once
// The rules that judge one spec by its own frontmatter, its directory name,
// the configuration and the ids that exist: V-012, V-001, V-005 to V-011, in
// that order. The references in the frontmatter are already canonical.

#include <string_view>
#include <vector>

#include "core/compile/canonical_refs.h"
#include "core/config/config.h"
#include "core/spec/frontmatter.h"
#include "core/spec/frontmatter_parse.h"
#include "core/support/violation.h"

namespace brackwell {

inline constexpr size_t kUndeclaredExtraKeyCap = 8;

void check_spec_frontmatter(const Config& config, std::string_view directory,
                            std::string_view spec_path, const Frontmatter& frontmatter,
                            const KnownIds& known_ids, std::vector<Violation>& out);

// A frontmatter that does not parse: V-013 for a declared extra key whose
// value JSON cannot hold, V-002 for every other failure.
Violation frontmatter_violation(const FrontmatterError& failure, const std::string& spec_path);

}  // namespace brackwell
