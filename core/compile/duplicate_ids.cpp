/*
 * Reports specs whose ids collide, in one pass over the pairs. Shared numeric prefixes are
 * reported as V-004 during the pass, in input order; whole ids seen more than once follow as
 * V-003, in id order.
 */
#include <map>
#include <string>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

void check_duplicate_ids(const std::vector<SpecIdPair>& pairs, std::vector<Violation>& out) {
  std::map<std::string_view, size_t> counts;
  std::map<std::string_view, std::string_view> first_by_prefix;
  for (const SpecIdPair& pair : pairs) {
    ++counts[pair.id];
    size_t digits = 0;
    while (digits < pair.id.size() && pair.id[digits] >= '0' && pair.id[digits] <= '9') ++digits;
    if (digits == 0) continue;
    // The first id seen keeps the prefix, and each later different one is reported against it:
    // 012-a, 012-b, 012-c give two errors, both naming 012-a. Prefixes compare as text, so 12 and
    // 012 differ.
    auto [it, inserted] = first_by_prefix.try_emplace(pair.id.substr(0, digits), pair.id);
    if (inserted || it->second == pair.id) continue;
    out.push_back({"V-004",
                   Severity::Error,
                   fmt::format("numeric prefix '{}' is shared by '{}' and '{}'", it->first,
                               it->second, pair.id),
                   std::string(pair.spec_path),
                   {}});
  }
  for (const auto& [id, count] : counts) {
    if (count < 2) continue;
    out.push_back({"V-003",
                   Severity::Error,
                   fmt::format("duplicate spec id '{}' ({} specs)", id, count),
                   std::nullopt,
                   {}});
  }
}

}  // namespace brackwell
