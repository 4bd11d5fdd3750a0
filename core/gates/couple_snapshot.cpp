/*
 * Rebuilds who owned what at an earlier revision, so that deleted files can be judged by it.
 * export_prior_snapshot writes the revision's tree to scratch, reads that tree's own
 * configuration, lists its paths, and has build_tree_owners index it. Each step needs the one
 * before to have succeeded, apart from the listing, which asks the repository and not the written
 * tree. Failures to reach history go through history_error, while a snapshot that was reached but
 * cannot be used is refused.
 */
#include "core/gates/couple_snapshot.h"

#include <fmt/format.h>

#include "core/gates/revision_side.h"
#include "core/git/tree_paths.h"
#include "core/index/index_build.h"
#include "core/index/spec_corpus.h"

namespace brackwell {

// The result is an io error whatever kind the underlying one was; only its text is kept.
CommandError history_error(const CommandError& underlying) {
  return CommandError::io(fmt::format(
      "{}\n\nThe gate reads history: the diff is a three-dot range, and a deleted path is judged "
      "against the snapshot it lived in (spec 100). That history could not be read, so the gate "
      "has not judged this change and will not report a pass it did not compute.\nIf this is a "
      "shallow clone, fetch enough history to reach the merge base (`git fetch --deepen=<n>`, or "
      "clone without `--depth`). If the histories are unrelated, name a base that shares one.",
      format_command_error(underlying)));
}

// Leaves the path listing unset, since a directory alone is given here; export_prior_snapshot
// fills it in afterwards.
Result<PriorSnapshot> build_tree_owners(const Config& config, const std::filesystem::path& tree) {
  auto corpus = read_claim_corpus(config, tree);
  if (!corpus) return fail(std::move(corpus.error()));
  auto built = build_ownership_index(config, tree, std::move(corpus->specs));
  if (!built) return fail(std::move(built.error()));
  return PriorSnapshot{std::nullopt, std::move(built->index), std::move(corpus->supersession)};
}

Result<PriorSnapshot> export_prior_snapshot(const std::filesystem::path& root,
                                            std::string_view revision, const ScratchDir& scratch,
                                            std::string_view label) {
  auto tree = materialise_revision_tree(root, scratch, label, revision);
  if (!tree) {
    // A directory that cannot be made inside our own scratch directory says nothing of history.
    if (tree.error().message().starts_with("create ")) return fail(std::move(tree.error()));
    return fail(
        history_error(CommandError::io(fmt::format("could not export the {} tree ({}): {}", label,
                                                   revision, format_command_error(tree.error())))));
  }
  // The snapshot's own configuration is used, not the caller's, so owners follow the rules of that
  // revision. A failure is refused and not called a history error: fetching more commits would not
  // mend a bad file.
  auto config = read_snapshot_config(*tree, fmt::format("the {} snapshot ({})", label, revision));
  if (!config) {
    return fail(CommandError::refused(fmt::format(
        "the {} snapshot's configuration could not be read, so this change's deletions cannot "
        "be judged: {}. The snapshot is {}; repair that commit's brackwell.toml and rebase rather "
        "than re-running.",
        label, format_command_error(config.error()), revision)));
  }
  auto paths = list_tree_paths(root, revision);
  if (!paths) {
    // Passed on unchanged, like the "create " case above. Both tests go by how the message begins,
    // so rewording those messages would turn them into history errors.
    if (paths.error().message().starts_with("spawn ")) return fail(std::move(paths.error()));
    return fail(history_error(paths.error()));
  }
  // A corpus that does not compile still says who owns what: refusing it
  // would block the change that repairs it.
  auto snapshot = build_tree_owners(*config, *tree);
  if (!snapshot) {
    return fail(CommandError::refused(fmt::format(
        "the {} snapshot's owners could not be computed, so this change's deletions cannot be "
        "judged: {}. A snapshot that could not be built has not answered; repair that commit's "
        "tree and rebase rather than re-running.",
        label, format_command_error(snapshot.error()))));
  }
  // The listing was read earlier but can be stored only now that the snapshot exists.
  snapshot->paths = std::move(*paths);
  return snapshot;
}

}  // namespace brackwell
