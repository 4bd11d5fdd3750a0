/*
 * Resolves two revision names to commits, finds their merge base, writes the head commit's files
 * to a scratch directory and asks which specs the change between merge base and head affects. The
 * specs, the configuration and the owners come from that scratch copy, and select_affected_specs
 * makes the choice. Each step needs the one before it and the first failure ends the run. The
 * commit ids are stored in the plan early because the change listing and the owner lookup read
 * them from there.
 */
#include "core/gates/affected_plan.h"

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/gates/couple_base.h"
#include "core/gates/couple_inputs.h"
#include "core/gates/revision_side.h"
#include "core/gates/tree_links.h"
#include "core/gates/verification_plans.h"
#include "core/git/changes.h"
#include "core/git/git_command.h"
#include "core/git/revisions.h"
#include "core/git/scratch_dir.h"
#include "core/support/file_text.h"

namespace brackwell {
namespace {

// The label tells which of the three lookups failed, and the cause's own text is kept between it
// and the remedy.
CommandError nothing_selected(std::string_view label, const CommandError& error) {
  return CommandError::refused(
      fmt::format("{}: {}. Nothing was selected; fetch the history, or name a base that shares "
                  "one with the head",
                  label, format_command_error(error)));
}

// The head's spec directories with their texts; a spec.md that cannot be
// read keeps its place without one.
Result<std::vector<HeadSpecEntry>> read_head_specs(const std::filesystem::path& tree,
                                                   std::string_view specs_dir) {
  auto names = list_spec_dirs_inside(tree, specs_dir, MissingSpecsDir::ListsNothing);
  if (!names) return fail(std::move(names.error()));
  const std::filesystem::path specs = tree / specs_dir;
  std::vector<HeadSpecEntry> entries;
  entries.reserve(names->size());
  for (std::string& name : *names) {
    // The read error is dropped here, but the entry is not: select_affected_specs turns a missing
    // text into a failure that names the spec. Skipping the entry would let that spec go unjudged
    // without notice.
    auto text = read_utf8_file(specs / name / "spec.md");
    entries.emplace_back(std::move(name),
                         text ? std::optional<std::string>(std::move(*text)) : std::nullopt);
  }
  return entries;
}

// The specs that own a changed line at either end, from each end's
// committed index and links, as couple finds them.
Result<std::set<std::string>> find_changed_line_owners(const std::filesystem::path& root,
                                                       const AffectedPlan& plan,
                                                       const ScratchDir& scratch,
                                                       const Config& config,
                                                       const std::filesystem::path& tree) {
  auto changes = read_git_changes(root, plan.merge_base, plan.head);
  if (!changes) return fail(std::move(changes.error()));
  // Lending the head tree is sound only because `changes` runs from the merge base to the same
  // head that `tree` was written from; outside those paths both ends hold the same bytes.
  auto base = read_base_ledger(root, plan.merge_base, scratch, changes->changes, &tree);
  if (!base) return fail(std::move(base.error()));
  auto links = read_revision_links(root, plan.head, scratch.path());
  if (!links) return fail(std::move(links.error()));
  // An index or registry that cannot be read gives none here rather than a failure, and the owners
  // then come from the base side alone.
  const std::optional<PriorSnapshot> head = read_committed_owners(config, tree);
  return collect_change_owners(
      config.layout.specs_dir, changes->changes, *base, head, *links,
      [&tree](std::string_view path) { return read_worktree_text(tree, path); });
}

}  // namespace

Result<AffectedPlan> plan_affected_specs(const std::filesystem::path& root, std::string_view base,
                                         std::string_view head) {
  if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
  AffectedPlan plan;
  auto base_commit = resolve_commit(root, base);
  if (!base_commit) return fail(nothing_selected("base", base_commit.error()));
  auto head_commit = resolve_commit(root, head);
  if (!head_commit) return fail(nothing_selected("head", head_commit.error()));
  // Measuring from the merge base leaves out what the base gained by itself: if it moved on by
  // three commits after the fork, those three add no changed paths.
  auto merge_base = find_merge_base(root, *base_commit, *head_commit);
  if (!merge_base) {
    return fail(nothing_selected("no merge base between base and head", merge_base.error()));
  }
  // These moves empty the results that find_merge_base has just read, so they must stay below it.
  plan.base = std::move(*base_commit);
  plan.head = std::move(*head_commit);
  plan.merge_base = std::move(*merge_base);

  auto changed = list_changed_paths(root, plan.merge_base, plan.head);
  if (!changed) return fail(std::move(changed.error()));

  // `tree` lies inside this directory, so the scratch object has to live until the last read from
  // the tree.
  auto scratch = create_scratch_dir({.word = "affected",
                                     .retry = ScratchRetry::OnAnyFailure,
                                     .exhausted = "could not create a temporary directory for the "
                                                  "head tree"});
  if (!scratch) return fail(std::move(scratch.error()));
  auto tree = materialise_revision_tree(root, *scratch, "head", plan.head);
  if (!tree) return fail(std::move(tree.error()));
  // The head commit's own configuration applies, so a select_all_on entry or specs directory
  // edited by the change already counts for it.
  auto config = read_snapshot_config(*tree, fmt::format("the head ({})", plan.head));
  if (!config) return fail(std::move(config.error()));
  auto entries = read_head_specs(*tree, config->layout.specs_dir);
  if (!entries) return fail(std::move(entries.error()));
  auto owners = find_changed_line_owners(root, plan, *scratch, *config, *tree);
  if (!owners) return fail(std::move(owners.error()));
  auto specs = select_affected_specs(*config, *entries, std::move(*changed), *owners);
  if (!specs) return fail(std::move(specs.error()));
  plan.specs = std::move(*specs);
  return plan;
}

}  // namespace brackwell
