/*
 * Loads the ledger under the repository root and evaluates the request against its registry and
 * index; a failed load is returned before any evaluation.
 */
#include "core/gates/scope_context.h"

#include "core/index/fresh_ledger.h"

namespace brackwell {

Result<ScopeEvaluation> load_scope_context(const Config& config, const std::filesystem::path& root,
                                           const ScopeRequest& request) {
  auto ledger = load_fresh_ledger(config, root);
  if (!ledger) return fail(std::move(ledger.error()));
  return evaluate_scope(config, ledger->registry, ledger->index, request);
}

}  // namespace brackwell
