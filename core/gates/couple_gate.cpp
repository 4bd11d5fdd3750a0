#include "core/gates/couple_gate.h"

#include <algorithm>

#include "core/gates/couple_snapshot.h"
#include "core/gates/dep_only.h"
#include "core/git/revisions.h"
#include "core/git/show_file.h"
#include "core/index/committed_index.h"
#include "core/workspace/path_bypass.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// The merge base, asked of git once whichever step needs it first.
class MergeBase {
 public:
  MergeBase(const fs::path& root, const CoupleArgs& args) : root_(root), args_(args) {}
  const Result<std::string>& get() {
    if (!id_) id_ = find_merge_base(root_, args_.base, args_.head);
    return *id_;
  }

 private:
  const fs::path& root_;
  const CoupleArgs& args_;
  std::optional<Result<std::string>> id_;
};

// The auto-waiver's reason, or nothing: any failure along the way only
// means the change is judged by the ordinary rules.
std::optional<std::string> dependency_only_reason(const Config& config, const fs::path& root,
                                                  const CoupleArgs& args, const ChangeSet& changes,
                                                  MergeBase& merge_base) {
  auto index = load_index_with_inputs(config, root);
  if (!index) return std::nullopt;
  std::vector<std::string_view> governed;
  for (const ChangedFile& file : changes)
    if (!is_bypassed_path(config, *index, file.path)) governed.push_back(file.path);
  if (governed.empty() || !std::all_of(governed.begin(), governed.end(), is_dependency_manifest))
    return std::nullopt;
  const Result<std::string>& base = merge_base.get();
  if (!base) return std::nullopt;
  std::vector<ManifestChange> manifests;
  for (std::string_view path : governed) {
    // Under --include-uncommitted the head side is the working tree: an
    // uncommitted edit is part of the change being judged.
    std::optional<std::string> head = args.include_uncommitted
                                          ? read_worktree_text(root, path)
                                          : git_show_file(root, args.head, path);
    manifests.push_back({std::string(path), git_show_file(root, *base, path), std::move(head)});
  }
  return check_dependency_only(manifests);
}

Result<void> export_snapshots(const fs::path& root, const CoupleChanges& changes,
                              MergeBase& merge_base, CoupleOutcome& outcome,
                              PriorSnapshots& snapshots) {
  const bool range_deletions =
      std::any_of(changes.changes.begin(), changes.changes.end(), [&](const ChangedFile& f) {
        return f.deleted && !changes.worktree_deletions.contains(f.path);
      });
  if (!range_deletions && changes.worktree_deletions.empty()) return {};
  auto scratch = create_scratch_dir(
      {.word = "couple",
       .retry = ScratchRetry::OnAnyFailure,
       .exhausted = "could not create a temporary directory for the prior snapshot"});
  if (!scratch) return fail(std::move(scratch.error()));
  outcome.scratch.emplace(std::move(*scratch));
  if (range_deletions) {
    const Result<std::string>& base = merge_base.get();
    if (!base) return fail(history_error(base.error()));
    auto snapshot = export_prior_snapshot(root, *base, *outcome.scratch, "merge-base");
    if (!snapshot) return fail(std::move(snapshot.error()));
    snapshots.merge_base = std::move(*snapshot);
  }
  if (!changes.worktree_deletions.empty()) {
    auto snapshot = export_prior_snapshot(root, "HEAD", *outcome.scratch, "head-commit");
    if (!snapshot) return fail(std::move(snapshot.error()));
    snapshots.head_commit = std::move(*snapshot);
    snapshots.head_commit_deletions = changes.worktree_deletions;
  }
  return {};
}

}  // namespace

Result<CoupleOutcome> run_couple_gate(const fs::path& root, const CoupleArgs& args) {
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  if (args.paths_from && args.include_uncommitted) {
    return fail(CommandError::usage(
        "--include-uncommitted unions the working tree into a git diff, and --paths-from "
        "replaces that diff with a path list; pass one or the other"));
  }
  CoupleOutcome outcome;
  outcome.config = std::move(*config);
  const Config& live = outcome.config;

  auto changes = args.paths_from
                     ? read_paths_list_changes(*args.paths_from)
                     : read_git_changes(root, args.base, args.head, args.include_uncommitted);
  if (!changes) return fail(std::move(changes.error()));
  outcome.changes = std::move(*changes);

  auto body = read_pr_body(args.pr_body);
  if (!body) return fail(std::move(body.error()));
  ParsedWaivers waivers = parse_pr_body_waivers(live.coupling.waiver_keyword, *body);

  MergeBase merge_base(root, args);
  if (outcome.changes.from_git && waivers.waivers.empty() &&
      live.coupling.auto_waive_dependency_only) {
    if (auto reason =
            dependency_only_reason(live, root, args, outcome.changes.changes, merge_base)) {
      waivers.waivers.push_back({.reason = std::move(*reason)});
      outcome.auto_waived = true;
    }
  }

  WaiverInputs inputs;
  inputs.as_of = args.waiver_as_of;
  auto uses = parse_waiver_uses(args.waiver_uses);
  if (!uses) return fail(std::move(uses.error()));
  inputs.uses = std::move(*uses);
  auto ancestry = ask_ancestry(root, collect_since_commits(waivers.waivers), args.head);
  if (!ancestry) return fail(std::move(ancestry.error()));
  inputs.ancestry = std::move(*ancestry);

  PriorSnapshots snapshots;
  if (auto exported = export_snapshots(root, outcome.changes, merge_base, outcome, snapshots);
      !exported)
    return fail(std::move(exported.error()));

  auto report = couple_change(live, root, outcome.changes.changes, waivers, inputs, snapshots);
  if (!report) return fail(std::move(report.error()));
  outcome.report = std::move(*report);
  return outcome;
}

}  // namespace brackwell
