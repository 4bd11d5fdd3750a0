#include "core/gates/delta_gate.h"

#include <fmt/format.h>

#include <future>
#include <optional>

#include "core/gates/revision_side.h"
#include "core/git/changes.h"
#include "core/git/git_command.h"
#include "core/git/revisions.h"
#include "core/git/scratch_dir.h"
#include "core/support/tree_terms.h"

namespace brackwell {

Result<DeltaReport> run_delta_gate(const std::filesystem::path& root, std::string_view base,
                                   std::string_view head) {
  if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
  // Each git child costs about as much as compiling a small corpus, and most
  // of them do not wait on each other: they run side by side, and their
  // failures are reported in the order the questions are asked. Every
  // future is waited for before the scratch directory it writes into goes.
  auto base_id = std::async(std::launch::async, [&] { return resolve_commit(root, base); });
  auto merge_base =
      std::async(std::launch::async, [&] { return find_merge_base(root, base, head); });
  auto head_id = resolve_commit(root, head);
  DeltaCommits commits;
  if (auto id = base_id.get(); !id) {
    return fail(std::move(id.error()));
  } else {
    commits.base = std::move(*id);
  }
  if (auto id = merge_base.get(); !id) {
    return fail(std::move(id.error()));
  } else {
    commits.merge_base = std::move(*id);
  }
  if (!head_id) return fail(std::move(head_id.error()));
  commits.head = std::move(*head_id);

  auto scratch = create_scratch_dir(
      {.word = "delta",
       .retry = ScratchRetry::OnCollision,
       .exhausted = fmt::format("could not create a temporary directory under {}",
                                system_temp_dir().string())});
  auto entries = std::async(std::launch::async, [&] {
    return run_git_name_status(root, {commits.merge_base, commits.head});
  });
  std::future<Result<std::filesystem::path>> base_tree;
  if (scratch) {
    base_tree = std::async(std::launch::async, [&] {
      return materialise_revision_tree(root, *scratch, "base", commits.merge_base);
    });
  }
  std::optional<Result<std::filesystem::path>> head_tree;
  if (scratch) head_tree = materialise_revision_tree(root, *scratch, "head", commits.head);
  auto changes = entries.get();
  if (!changes) return fail(std::move(changes.error()));
  if (!scratch) return fail(std::move(scratch.error()));
  auto base_dir = base_tree.get();
  if (!base_dir) return fail(std::move(base_dir.error()));
  if (!*head_tree) return fail(std::move(head_tree->error()));
  std::vector<std::string> changed;
  changed.reserve(changes->size());
  for (NameStatusEntry& entry : *changes) changed.push_back(std::move(entry.path));

  const std::string base_name = fmt::format("the merge base ({})", commits.merge_base);
  const std::string head_name = fmt::format("the head ({})", commits.head);
  // A file of either tree is named by its path in the repository and its
  // revision, never by the copy it was read from.
  auto in_terms = [&](const CommandError& error) {
    return in_revision_terms(**head_tree, head_name,
                             in_revision_terms(*base_dir, base_name, error));
  };
  auto config = read_snapshot_config(*base_dir, base_name);
  if (!config) return fail(in_terms(config.error()));
  // The head's own file classifies nothing, but a link there would be the
  // next change's base policy.
  if (auto linked = refuse_linked_config(**head_tree, head_name); !linked)
    return fail(std::move(linked.error()));
  auto report = build_delta_report(*config, *base_dir, **head_tree, changed, commits);
  if (!report) return fail(in_terms(report.error()));
  return report;
}

}  // namespace brackwell
