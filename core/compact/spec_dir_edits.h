#pragma once
// The two rewrites that concern only the files inside one spec's directory:
// the ordinal in the spec's title heading ("# 012: Parser"), and the
// frontmatter units that a retired path's entry withdraws or retargets.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/compact/id_citations.h"
#include "core/compact/plan.h"
#include "core/compact/result.h"

namespace brackwell {

// The first title line outside the frontmatter follows the spec's new
// ordinal when it carries the old one.
TextRewrite rewrite_title_heading(std::string_view text,
                                  std::optional<std::string_view> spec_directory, const IdMap& map);

// A retire entry and one of its units, for the spec the unit names.
using UnitPair = std::pair<const RetireEntry*, const UnitAction*>;

// The plan's pairs whose unit names the spec, in plan order.
std::vector<UnitPair> collect_compact_pairs(const std::vector<RetireEntry>& retire,
                                            std::string_view spec_id);

// Withdraws and retargets list items under the frontmatter key of each
// unit's edge, then drops the keys left with an empty block.
TextRewrite rewrite_frontmatter_units(std::string_view text, const std::vector<UnitPair>& pairs);

}  // namespace brackwell
