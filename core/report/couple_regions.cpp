#include "core/report/couple_regions.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/config/config.h"
#include "core/gates/couple_inputs.h"
#include "core/index/fresh_ledger.h"
#include "core/spec/lines.h"

namespace brackwell {
namespace {

// `range` is held; its halves are asked about while the budget lasts, and
// a half not asked about is kept, as it lies within a held range.
void collect_held_lines(LineRange range, const RangeHolder& holds, size_t& budget,
                        std::vector<LineRange>& out) {
  if (range.first == range.second || budget < 2) {
    out.push_back(range);
    return;
  }
  const uint64_t middle = range.first + (range.second - range.first) / 2;
  for (LineRange half : {LineRange{range.first, middle}, LineRange{middle + 1, range.second}}) {
    if (budget == 0) {
      out.push_back(half);
      continue;
    }
    --budget;
    if (holds(half)) collect_held_lines(half, holds, budget, out);
  }
}

std::vector<LineRange> merge_line_ranges(std::vector<LineRange> ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<LineRange> merged;
  for (const LineRange& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

}  // namespace

std::vector<LineRange> narrow_to_held_lines(const std::vector<LineRange>& changed,
                                            const RangeHolder& holds, size_t budget) {
  std::vector<LineRange> ordered = changed;
  for (LineRange& range : ordered)
    if (range.first > range.second) std::swap(range.first, range.second);
  std::vector<LineRange> held;
  // Every hunk is asked about once, whatever the budget: only what is
  // known to be held is ever kept.
  for (const LineRange& range : merge_line_ranges(std::move(ordered)))
    if (holds(range)) collect_held_lines(range, holds, budget, held);
  return merge_line_ranges(std::move(held));
}

Result<OwnedRegions> couple_owned_regions(const std::filesystem::path& root, std::string_view base,
                                          std::string_view head,
                                          const std::vector<OwnedRegionQuery>& queries) {
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  auto changes = read_git_changes(root, base, head);
  if (!changes) return fail(std::move(changes.error()));
  auto ledger = load_fresh_ledger(*config, root);
  if (!ledger) return fail(std::move(ledger.error()));
  const SupersessionMap supersession = build_supersession_map(ledger->registry.specs);

  OwnedRegions regions;
  for (const OwnedRegionQuery& query : queries) {
    auto file = std::find_if(changes->changes.begin(), changes->changes.end(),
                             [&](const ChangedFile& f) { return f.path == query.path; });
    if (file == changes->changes.end() || file->deleted || file->lines.empty()) continue;
    const std::set<std::string> owners(query.owners.begin(), query.owners.end());
    // The gate reads the live text for the attributes and doc comments
    // above a symbol; so does this, to draw the same lines.
    const std::optional<std::string> text = read_worktree_text(root, query.path);
    const std::vector<std::string_view> lines =
        text ? split_lines(*text) : std::vector<std::string_view>{};
    auto holds = [&](const LineRange& range) {
      const std::set<std::string> found = find_owning_specs(
          config->layout.specs_dir, query.path, {range}, ledger->index, supersession, lines);
      return std::any_of(found.begin(), found.end(),
                         [&](const std::string& id) { return owners.contains(id); });
    };
    std::vector<LineRange> held = narrow_to_held_lines(file->lines, holds);
    if (!held.empty()) regions.emplace(query.path, std::move(held));
  }
  return regions;
}

}  // namespace brackwell
