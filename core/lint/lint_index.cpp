/*
 * Loads the committed index and keeps only its trace mappings and the claims found to be
 * unwitnessed.
 */
#include "core/lint/lint_index.h"

#include "core/index/committed_index.h"

namespace brackwell {

Result<LintIndex> load_lint_index(const Config& config, const std::filesystem::path& root) {
  auto index = load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  LintIndex out;
  // This has to come before the next line, which moves the mappings out of the index it reads.
  out.unwitnessed_claims = find_unwitnessed_claims(config, root, *index);
  out.owned_mappings = std::move(index->traceability.mappings);
  // The view stays valid when the result is moved, because a moved vector hands over its buffer.
  out.mappings = out.owned_mappings;
  return out;
}

}  // namespace brackwell
