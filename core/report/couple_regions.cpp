#include "core/report/couple_regions.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/config/config.h"
#include "core/gates/couple_base.h"
#include "core/gates/couple_check.h"
#include "core/gates/couple_inputs.h"
#include "core/gates/couple_snapshot.h"
#include "core/gates/tree_links.h"
#include "core/git/revisions.h"
#include "core/git/scratch_dir.h"
#include "core/git/tree_export.h"
#include "core/index/fresh_ledger.h"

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

// Ordered and each once. Lines removed from the end of the file lie past
// its last line, where no viewer can show them: they are placed on it. A
// head place that the base's lines also mark is kept once, with them.
void settle_regions(std::vector<OwnedRegion>& placed, size_t line_count) {
  if (line_count > 0) {
    for (OwnedRegion& region : placed) {
      region.lines.first = std::min<uint64_t>(region.lines.first, line_count);
      region.lines.second = std::min<uint64_t>(region.lines.second, line_count);
    }
  }
  std::set<LineRange> marked;
  for (const OwnedRegion& region : placed)
    if (region.base_lines) marked.insert(region.lines);
  std::erase_if(placed, [&](const OwnedRegion& region) {
    return !region.base_lines && marked.contains(region.lines);
  });
  std::sort(placed.begin(), placed.end());
  placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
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

std::vector<LineRange> keep_written_lines(const std::vector<LineRange>& held,
                                          const std::vector<LineRange>& written) {
  std::vector<LineRange> out;
  for (const LineRange& range : held) {
    bool wrote = false;
    for (const LineRange& w : written) {
      const uint64_t first = std::max(range.first, w.first);
      const uint64_t last = std::min(range.second, w.second);
      if (first > last) continue;
      out.push_back({first, last});
      wrote = true;
    }
    if (!wrote) out.push_back(range);
  }
  return merge_line_ranges(std::move(out));
}

std::vector<OwnedRegion> place_base_lines(const ChangedFile& file,
                                          const std::vector<LineRange>& held) {
  std::vector<OwnedRegion> out;
  // Each hunk gives one range on each side; without that pairing no base
  // line can be placed in the head.
  if (file.lines.size() != file.old_lines.size()) return out;
  for (const LineRange& range : held) {
    for (size_t i = 0; i < file.old_lines.size(); ++i) {
      const uint64_t first = std::max(range.first, file.old_lines[i].first);
      const uint64_t last = std::min(range.second, file.old_lines[i].second);
      const bool paired = file.written.size() == file.lines.size();
      if (first <= last)
        out.push_back({paired ? file.written[i] : file.lines[i], LineRange{first, last}});
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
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

  auto merge_base = find_merge_base(root, base, head);
  if (!merge_base) return fail(history_error(merge_base.error()));
  auto scratch = create_scratch_dir(
      {.word = "report",
       .retry = ScratchRetry::OnAnyFailure,
       .exhausted = "could not create a temporary directory for the merge base's owners"});
  if (!scratch) return fail(std::move(scratch.error()));
  auto base_ledger = read_base_ledger(root, *merge_base, *scratch, changes->changes);
  if (!base_ledger) return fail(std::move(base_ledger.error()));
  auto head_blobs = list_tree_blobs(root, head);
  if (!head_blobs) return fail(history_error(head_blobs.error()));
  auto head_links = read_listing_links(root, *head_blobs, scratch->path());
  if (!head_links) return fail(std::move(head_links.error()));

  // The gate judges under the merge base's configuration.
  std::string_view specs_dir = base_ledger->config.layout.specs_dir;
  while (specs_dir.ends_with('/')) specs_dir.remove_suffix(1);
  OwnedRegions regions;
  for (const OwnedRegionQuery& query : queries) {
    auto file = std::find_if(changes->changes.begin(), changes->changes.end(),
                             [&](const ChangedFile& f) { return f.path == query.path; });
    // A deleted file has no head lines to hold a place, nor a submodule's commit.
    if (file == changes->changes.end() || file->deleted || file->gitlink) continue;
    const std::set<std::string> owners(query.owners.begin(), query.owners.end());
    auto any_owner = [&](const std::set<std::string>& found) {
      return std::any_of(found.begin(), found.end(),
                         [&](const std::string& id) { return owners.contains(id); });
    };
    std::vector<OwnedRegion> placed;
    // The gate reads the live text for the attributes and doc comments
    // above a symbol; so does this, to draw the same lines.
    const std::optional<std::string> text = read_worktree_text(root, query.path);
    const std::vector<std::string_view> lines = text_lines(text);
    auto head_holds = [&](const LineRange& range) {
      return any_owner(find_end_owners(specs_dir, *file, {range}, ledger->index, supersession,
                                       lines, *head_links));
    };
    for (const LineRange& range :
         keep_written_lines(narrow_to_held_lines(file->lines, head_holds), file->written))
      placed.push_back({range, std::nullopt});

    // What the merge base's owners held, the gate judges there first.
    if (base_ledger->owners) {
      const PriorSnapshot& at_base = *base_ledger->owners;
      const std::vector<std::string_view> base_lines = base_text_lines(*base_ledger, query.path);
      auto base_holds = [&](const LineRange& range) {
        return any_owner(find_end_owners(specs_dir, *file, {range}, at_base.index,
                                         at_base.supersession, base_lines, base_ledger->links));
      };
      std::vector<OwnedRegion> from_base =
          place_base_lines(*file, narrow_to_held_lines(file->old_lines, base_holds));
      placed.insert(placed.end(), from_base.begin(), from_base.end());
    }
    settle_regions(placed, lines.size());
    if (!placed.empty()) regions.emplace(query.path, std::move(placed));
  }
  return regions;
}

}  // namespace brackwell
