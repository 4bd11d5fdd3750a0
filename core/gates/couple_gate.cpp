#include "core/gates/couple_gate.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/gates/couple_base.h"
#include "core/gates/couple_snapshot.h"
#include "core/gates/dep_only.h"
#include "core/gates/revision_side.h"
#include "core/git/git_command.h"
#include "core/git/revisions.h"
#include "core/git/show_file.h"
#include "core/git/worktree_status.h"
#include "core/index/committed_index.h"
#include "core/support/tree_terms.h"
#include "core/symbols/symbol_build.h"
#include "core/workspace/path_bypass.h"
#include "core/workspace/repo_paths.h"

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

// The run's scratch directory, made the first time a step needs it.
Result<const ScratchDir*> ensure_scratch(CoupleOutcome& outcome) {
  if (!outcome.scratch) {
    auto scratch = create_scratch_dir(
        {.word = "couple",
         .retry = ScratchRetry::OnAnyFailure,
         .exhausted = "could not create a temporary directory for the prior snapshot"});
    if (!scratch) return fail(std::move(scratch.error()));
    outcome.scratch.emplace(std::move(*scratch));
  }
  return &*outcome.scratch;
}

// The tree the head is judged in: its index, its configuration and the
// lines its hunks number.
struct HeadTree {
  fs::path root;
  std::optional<std::string> commit;  // set when the head was written out as a revision
  // The commit's submodules, written out as empty directories.
  std::vector<std::string> submodules;
};

// Whether an entry of `git status` could change what the index reads from
// the working tree: a tracked change always can; an untracked or ignored
// file can when it is a source, a manifest or in the specs directory,
// outside the excluded, derived and state directories, and an ignored
// directory there may hold any of them.
bool could_change_index(const Config& config, const NameStatusEntry& entry) {
  if (entry.status != "??" && entry.status != "!!") return true;
  std::string_view path = entry.path;
  const bool directory = path.ends_with('/');
  while (path.ends_with('/')) path.remove_suffix(1);
  if (config.layout.is_in_derived_dir(path) || config.layout.is_in_state_dir(path)) return false;
  if (has_excluded_component(fs::path(), fs::path(path), config.index.resolver_exclusions))
    return false;
  if (directory) return true;
  // A spec the commit does not hold is read by the index all the same.
  if (path_within_dir(config.layout.specs_dir, path)) return true;
  const std::string_view name = path.substr(path.rfind('/') + 1);
  for (std::string_view suffix : {".rs", ".ts", ".tsx", ".mts", ".cts"})
    if (name.ends_with(suffix)) return true;
  return name == "Cargo.toml" || name == "package.json" || name == kConfigFileName;
}

// The head's hunks number the lines of the head's own files, and its
// committed index describes its own tree: judged anywhere else, an inserted
// line moves every span below it. The working tree stands for the head
// under --include-uncommitted, which makes it the head, and for HEAD's
// commit only when nothing in it could differ from that commit; any other
// head is written out.
Result<HeadTree> find_head_tree(const fs::path& root, const CoupleArgs& args, const Config& live,
                                CoupleOutcome& outcome) {
  HeadTree worktree{root, std::nullopt, {}};
  if (!outcome.changes.from_git || args.include_uncommitted) return worktree;
  auto head = resolve_commit(root, args.head);
  if (!head) return fail(history_error(head.error()));
  auto checked_out = resolve_commit(root, "HEAD");
  if (checked_out && *checked_out == *head) {
    auto status = list_worktree_status(root);
    if (!status) return fail(std::move(status.error()));
    // Someone who edited a spec and forgot to commit it must not be told
    // that no spec was edited without a word about why.
    const bool uncommitted = std::any_of(status->begin(), status->end(),
                                         [](const NameStatusEntry& e) { return e.status != "!!"; });
    if (uncommitted && args.head == "HEAD") {
      outcome.report.preface = fmt::format(
          "brackwell couple: judged HEAD's commit {}; the uncommitted changes in the working "
          "tree were not judged (pass --include-uncommitted to judge them).",
          *head);
    }
    if (std::none_of(status->begin(), status->end(),
                     [&](const NameStatusEntry& e) { return could_change_index(live, e); }))
      return worktree;
  }
  auto scratch = ensure_scratch(outcome);
  if (!scratch) return fail(std::move(scratch.error()));
  auto tree = materialise_revision_tree(root, **scratch, "head", *head);
  if (!tree) {
    if (tree.error().message().starts_with("create ")) return fail(std::move(tree.error()));
    return fail(history_error(CommandError::io(fmt::format(
        "could not export the head tree ({}): {}", *head, format_command_error(tree.error())))));
  }
  std::vector<std::string> submodules = list_written_submodules(*tree);
  return HeadTree{std::move(*tree), std::move(*head), std::move(submodules)};
}

// A failure to judge the head where it was written out says so: what it
// names is that commit's, not the working tree's.
CommandError judged_as_commit(const CoupleArgs& args, const HeadTree& head,
                              const CommandError& error) {
  // An argument error is the caller's, wherever the head was judged.
  if (error.kind() == ErrorKind::Usage) return error;
  // A file of that tree is named by its path in the repository, not the copy's.
  return error.reworded(fmt::format(
      "--head '{}' is not checked out as it is, so the change is judged in that commit's own tree "
      "({}), and it could not be judged there: {}",
      args.head, *head.commit, in_repository_terms(head.root, error).message()));
}

// The auto-waiver's reason, or nothing: any failure along the way only
// means the change is judged by the ordinary rules.
std::optional<std::string> dependency_only_reason(const Config& config, const fs::path& root,
                                                  const fs::path& head_root, const CoupleArgs& args,
                                                  const ChangeSet& changes, MergeBase& merge_base) {
  auto index = load_index_with_inputs(config, head_root);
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
  if (auto scratch = ensure_scratch(outcome); !scratch) return fail(std::move(scratch.error()));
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

namespace {

// The head's links: the working tree's under --include-uncommitted, which
// makes it the head, else those of the commit that stands for the head.
Result<std::vector<TreeLink>> read_head_links(const fs::path& root, const CoupleArgs& args,
                                              const HeadTree& head, const ChangeSet& changes,
                                              const ScratchDir& scratch) {
  if (args.include_uncommitted) {
    std::vector<std::string> paths;
    paths.reserve(changes.size());
    for (const ChangedFile& file : changes) paths.push_back(file.path);
    return read_worktree_links(root, paths);
  }
  return read_revision_links(root, head.commit ? *head.commit : std::string("HEAD"),
                             scratch.path());
}

bool edits_configuration(const ChangeSet& changes) {
  return std::any_of(changes.begin(), changes.end(),
                     [](const ChangedFile& file) { return file.path == kConfigFileName; });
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
  if (!args.paths_from) {
    if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
  }
  CoupleOutcome outcome;
  const Config live = std::move(*config);
  // The base's owners and the head's index are both built from trees that
  // differ only in the changed files: each file is parsed once for both.
  SymbolParseMemo parsed;
  const ScopedSymbolParseMemo reuse(parsed);
  MergeBase merge_base(root, args);

  Result<CoupleChanges> changes = CoupleChanges{};
  if (args.paths_from) {
    changes = read_paths_list_changes(*args.paths_from);
  } else if (args.include_uncommitted) {
    const Result<std::string>& base = merge_base.get();
    if (!base) return fail(history_error(base.error()));
    changes = read_worktree_changes(root, *base, args.head);
  } else {
    changes = read_git_changes(root, args.base, args.head);
  }
  if (!changes) return fail(std::move(changes.error()));
  outcome.changes = std::move(*changes);

  auto head = find_head_tree(root, args, live, outcome);
  if (!head) return fail(std::move(head.error()));
  Config head_config = live;
  if (head->commit) {
    auto read = read_snapshot_config(head->root, fmt::format("the head ({})", *head->commit));
    if (!read) return fail(judged_as_commit(args, *head, read.error()));
    head_config = std::move(*read);
  } else if (outcome.changes.from_git) {
    if (auto linked = refuse_linked_config(root, "the head"); !linked)
      return fail(std::move(linked.error()));
  }

  // The change is judged under the policy it started from: a change cannot
  // reclassify itself by editing brackwell.toml.
  std::optional<BaseLedger> base_ledger;
  auto read_base = [&]() -> Result<void> {
    const Result<std::string>& base = merge_base.get();
    if (!base) return fail(history_error(base.error()));
    auto scratch = ensure_scratch(outcome);
    if (!scratch) return fail(std::move(scratch.error()));
    // Outside the change the base is the head's tree, unless the change set
    // is only a list of paths.
    auto ledger = read_base_ledger(root, *base, **scratch, outcome.changes.changes,
                                   outcome.changes.from_git ? &head->root : nullptr);
    if (!ledger) return fail(std::move(ledger.error()));
    base_ledger = std::move(*ledger);
    return {};
  };
  if (outcome.changes.from_git) {
    if (auto read = read_base(); !read) return fail(std::move(read.error()));
    outcome.config = base_ledger->config;
  } else {
    outcome.config = head_config;
  }
  const Config& judged = outcome.config;

  auto body = read_pr_body(args.pr_body);
  if (!body) return fail(std::move(body.error()));
  ParsedWaivers waivers = parse_pr_body_waivers(judged.coupling.waiver_keyword, *body);

  if (outcome.changes.from_git && waivers.waivers.empty() &&
      judged.coupling.auto_waive_dependency_only) {
    if (auto reason = dependency_only_reason(judged, root, head->root, args,
                                             outcome.changes.changes, merge_base)) {
      waivers.waivers.push_back({.reason = std::move(*reason)});
      outcome.auto_waived = true;
    }
  }

  WaiverInputs inputs;
  inputs.as_of = args.waiver_as_of;
  auto uses = parse_waiver_uses(args.waiver_uses);
  if (!uses) return fail(std::move(uses.error()));
  inputs.uses = std::move(*uses);
  const std::set<std::string> since = collect_since_commits(waivers.waivers);
  if (args.paths_from && !since.empty()) {
    if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
    // The history is read for the Since clauses anyway: the listed paths
    // answer to the merge base's owners as well.
    if (auto read = read_base(); !read) return fail(std::move(read.error()));
  }
  auto ancestry = ask_ancestry(root, since, args.head);
  if (!ancestry) return fail(std::move(ancestry.error()));
  inputs.ancestry = std::move(*ancestry);

  PriorSnapshots snapshots;
  if (auto exported = export_snapshots(root, outcome.changes, merge_base, outcome, snapshots);
      !exported)
    return fail(std::move(exported.error()));

  ChangeEnds ends;
  std::optional<BaseOwners> base_owners;
  if (base_ledger && base_ledger->owners) {
    const BaseLedger& ledger = *base_ledger;
    base_owners.emplace(BaseOwners{ledger.owners->index, ledger.owners->supersession,
                                   [&ledger](std::string_view path) -> std::optional<std::string> {
                                     auto found = ledger.texts.find(path);
                                     if (found == ledger.texts.end()) return std::nullopt;
                                     return found->second;
                                   },
                                   ledger.links});
    ends.base = &*base_owners;
  }
  if (base_ledger) {
    auto scratch = ensure_scratch(outcome);
    if (!scratch) return fail(std::move(scratch.error()));
    auto links = read_head_links(root, args, *head, outcome.changes.changes, **scratch);
    if (!links) return fail(std::move(links.error()));
    ends.head_links = std::move(*links);
  }
  const HeadOwners head_owners{
      head_config, base_ledger.has_value() && edits_configuration(outcome.changes.changes),
      head->submodules};

  auto report = couple_change(judged, head->root, outcome.changes.changes, waivers, inputs,
                              snapshots, head_owners, ends);
  if (!report)
    return fail(head->commit ? judged_as_commit(args, *head, report.error())
                             : std::move(report.error()));
  report->preface = std::move(outcome.report.preface);
  outcome.report = std::move(*report);
  return outcome;
}

}  // namespace brackwell
