#include "core/gates/delta_gate.h"

#include <fmt/format.h>

#include "core/gates/revision_side.h"
#include "core/git/changes.h"
#include "core/git/revisions.h"
#include "core/git/scratch_dir.h"

namespace brackwell {

Result<DeltaReport> run_delta_gate(const std::filesystem::path& root, std::string_view base,
                                   std::string_view head) {
  DeltaCommits commits;
  auto base_id = resolve_commit(root, base);
  if (!base_id) return fail(std::move(base_id.error()));
  commits.base = std::move(*base_id);
  auto merge_base = find_merge_base(root, base, head);
  if (!merge_base) return fail(std::move(merge_base.error()));
  commits.merge_base = std::move(*merge_base);
  auto head_id = resolve_commit(root, head);
  if (!head_id) return fail(std::move(head_id.error()));
  commits.head = std::move(*head_id);

  auto entries = run_git_name_status(root, {commits.merge_base, commits.head});
  if (!entries) return fail(std::move(entries.error()));
  std::vector<std::string> changed;
  changed.reserve(entries->size());
  for (NameStatusEntry& entry : *entries) changed.push_back(std::move(entry.path));

  auto scratch = create_scratch_dir(
      {.word = "delta",
       .retry = ScratchRetry::OnCollision,
       .exhausted = fmt::format("could not create a temporary directory under {}",
                                system_temp_dir().string())});
  if (!scratch) return fail(std::move(scratch.error()));
  auto base_tree = materialise_revision_tree(root, *scratch, "base", commits.merge_base);
  if (!base_tree) return fail(std::move(base_tree.error()));
  auto head_tree = materialise_revision_tree(root, *scratch, "head", commits.head);
  if (!head_tree) return fail(std::move(head_tree.error()));

  auto config = read_snapshot_config(*base_tree);
  if (!config) return fail(std::move(config.error()));
  return build_delta_report(*config, *base_tree, *head_tree, changed, commits);
}

}  // namespace brackwell
