/*
 * Checks which spec replaces another's `## Verification` block and appends what breaks the rules
 * to `out`. A first pass over the records checks each claim and builds a map from a replaced spec
 * to its first claimant. A second pass follows that map from holder to holder to find chains that
 * never end. The sets and the map hold views into `records`, so nothing here outlives the call.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

void check_amends_verification(const std::vector<SpecRecord>& records,
                               std::vector<Violation>& out) {
  std::set<std::string_view> known;
  for (const SpecRecord& record : records) known.insert(record.id);
  std::map<std::string_view, std::string_view> holders;

  for (const SpecRecord& record : records) {
    // A spec in any other status holds nothing, though its id stays in `known` and can still be a
    // target.
    if (record.status != Status::Draft && record.status != Status::Approved) continue;
    for (const std::string& entry : record.amends_verification) {
      if (std::find(record.amends.begin(), record.amends.end(), entry) == record.amends.end()) {
        out.push_back({"V-018",
                       Severity::Error,
                       fmt::format("amends_verification names '{}', which is not in amends: "
                                   "replacing a spec's `## Verification` block amends that spec, "
                                   "so the edge that records the amendment must be declared too "
                                   "(spec 082 3.1)",
                                   entry),
                       record.spec_path,
                       {}});
      }
      // An unknown id must not enter `holders`: the V-020 path lookup relies on every key having a
      // record.
      if (!known.contains(entry)) continue;
      // The first claim in record order stays. With claims on 010 by 020, 030 and 040, the last
      // two are each reported against 020.
      auto [holder, inserted] = holders.try_emplace(entry, record.id);
      if (inserted) continue;
      out.push_back({"V-019",
                     Severity::Error,
                     fmt::format("spec '{}' and spec '{}' both replace the `## Verification` block "
                                 "of '{}'; only one spec may hold another's acceptance, and which "
                                 "one is a question about authority rather than a tie to break "
                                 "(spec 082 3.3)",
                                 record.id, holder->second, entry),
                     record.spec_path,
                     {}});
    }
  }

  std::set<std::string_view> reported;
  for (const auto& entry : holders) {
    std::string_view start = entry.first;
    if (reported.contains(start)) continue;
    std::set<std::string_view> visited{start};
    std::string_view current = start;
    bool cycle = false;
    for (;;) {
      auto next = holders.find(current);
      if (next == holders.end()) break;
      current = next->second;
      // A repeated id ends the walk, so it terminates: with 010 held by 020 and 020 by 010, it
      // goes 010, 020, 010.
      if (!visited.insert(current).second) {
        cycle = true;
        break;
      }
    }
    if (!cycle) continue;
    std::optional<std::string> path;
    for (const SpecRecord& record : records) {
      if (record.id == start) {
        path = record.spec_path;
        break;
      }
    }
    out.push_back({"V-020",
                   Severity::Error,
                   fmt::format("the amends_verification chain starting at '{}' is a cycle, so it "
                               "resolves to no block (spec 082 3.3)",
                               start),
                   std::move(path),
                   {}});
    // Marking the whole walk keeps 020 from reporting that same loop again.
    reported.insert(visited.begin(), visited.end());
  }
}

}  // namespace brackwell
