#include "core/content/snapshot_binding.h"

#include "core/git/revisions.h"
#include "core/git/tree_export.h"
#include "core/git/worktree_status.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// The revision to resolve: the named one, or HEAD once the tree is clean.
Result<std::string> settle_revision(const fs::path& root,
                                    const std::optional<std::string>& revision) {
  if (revision) return *revision;
  if (auto clean = require_clean_worktree(root); !clean) return fail(std::move(clean.error()));
  return std::string("HEAD");
}

}  // namespace

Result<BoundSnapshot> bind_clean_snapshot(const fs::path& root, std::string_view repository,
                                          const std::optional<std::string>& revision) {
  auto rev = settle_revision(root, revision);
  if (!rev) return fail(std::move(rev.error()));
  auto commit = resolve_object(root, *rev, ObjectKind::Commit);
  if (!commit) return fail(std::move(commit.error()));
  auto tree = resolve_object(root, *commit, ObjectKind::Tree);
  if (!tree) return fail(std::move(tree.error()));

  auto dir = create_scratch_dir(
      {"content", ScratchRetry::OnCollision, "could not create content export directory"});
  if (!dir) return fail(std::move(dir.error()));
  // From here on the directory goes with `dir` on every early return.
  auto export_root = dir->make_subdir("tree");
  if (!export_root) return fail(std::move(export_root.error()));
  if (auto exported = export_tree(root, *tree, *export_root); !exported)
    return fail(std::move(exported.error()));
  auto config = load_repo_config(*export_root);
  if (!config) return fail(std::move(config.error()));
  return BoundSnapshot{std::move(*dir),    std::move(*export_root), std::string(repository),
                       std::move(*commit), std::move(*tree),        revision.has_value(),
                       std::move(*config)};
}

Result<void> recheck_snapshot(const fs::path& root, const std::optional<std::string>& revision,
                              std::string_view bound_commit) {
  auto rev = settle_revision(root, revision);
  if (!rev) return fail(std::move(rev.error()));
  auto commit = resolve_object(root, *rev, ObjectKind::Commit);
  if (!commit) return fail(std::move(commit.error()));
  if (*commit != bound_commit) {
    return fail(
        CommandError::refused("snapshot-changed: the repository moved while the packet was read"));
  }
  return {};
}

}  // namespace brackwell
