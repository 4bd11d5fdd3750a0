#include "core/content/snapshot_binding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/derived/listing.h"
#include "core/git/git_command.h"
#include "core/git/revisions.h"
#include "core/git/tree_export.h"
#include "core/git/worktree_status.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

std::string relative_to(std::string_view text, std::string_view dir) {
  if (dir.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = text.find(dir, pos)) != std::string_view::npos;) {
    out.append(text.substr(pos, at - pos));
    pos = at + dir.size();
    if (pos < text.size() && text[pos] == '/')
      ++pos;
    else
      out += '.';
  }
  out.append(text.substr(pos));
  return out;
}

CommandError named_in_repository(const fs::path& export_root, const CommandError& error) {
  // A reader may have named the export as resolved; the longer spelling goes
  // first, as it may hold the other.
  std::vector<std::string> spellings{export_root.native()};
  std::error_code ec;
  const fs::path resolved = fs::canonical(export_root, ec);
  if (!ec && resolved != export_root) spellings.push_back(resolved.native());
  std::sort(spellings.begin(), spellings.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string message = error.message();
  for (const std::string& spelling : spellings) message = relative_to(message, spelling);
  return error.reworded(std::move(message));
}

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
  if (!links) return fail(named_in_repository(*export_root, links.error()));
  auto config = load_repo_config(*export_root);
  if (!config) return fail(named_in_repository(*export_root, config.error()));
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
  return named_in_repository(root, error);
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
