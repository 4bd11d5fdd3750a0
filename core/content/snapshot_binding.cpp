#include "core/content/snapshot_binding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/derived/listing.h"
#include "core/git/git_command.h"
#include "core/git/revisions.h"
#include "core/git/tree_export.h"
#include "core/git/worktree_status.h"
#include "core/support/tree_terms.h"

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
  if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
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
  auto links = export_tree(root, *tree, *export_root);
  if (!links) return fail(in_repository_terms(*export_root, links.error()));
  auto config = load_repo_config(*export_root);
  if (!config) return fail(in_repository_terms(*export_root, config.error()));
  // The export holds a link as a file of its text, which a reader of the
  // derived tree would take for a committed file: a link there, or at a
  // directory above it, is refused as a reader of the working tree refuses it.
  const std::string& derived = config->layout.derived_dir;
  for (const std::string& link : *links)
    if (path_within_dir(derived, link) || path_within_dir(link, derived))
      return fail(refuse_linked_entry(link));
  return BoundSnapshot{std::move(*dir),    std::move(*export_root), std::string(repository),
                       std::move(*commit), std::move(*tree),        revision.has_value(),
                       std::move(*config)};
}

CommandError BoundSnapshot::in_repository_terms(const CommandError& error) const {
  return brackwell::in_repository_terms(root, error);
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
