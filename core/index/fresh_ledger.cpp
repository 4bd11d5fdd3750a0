/*
 * Recomputes the index to prove the committed one fresh, then loads the registry and index from
 * the same root; the first failing step ends the load with its error.
 */
#include "core/index/fresh_ledger.h"

#include "core/compile/loader.h"
#include "core/index/committed_index.h"
#include "core/index/freshness.h"
#include "core/index/stale_reports.h"

namespace brackwell {

Result<FreshLedger> load_fresh_ledger(const Config& config, const std::filesystem::path& root,
                                      const std::vector<std::string>& submodules) {
  // The 0 is check_index_freshness's own default thread count, spelled out only to reach
  // `submodules`.
  auto freshness = check_index_freshness(config, root, 0, submodules);
  if (!freshness) return fail(std::move(freshness.error()));
  if (auto fresh = require_fresh_index(*freshness); !fresh) return fail(std::move(fresh.error()));
  auto registry = load_registry(config, root);
  if (!registry) return fail(std::move(registry.error()));
  auto index = load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  return FreshLedger{std::move(*registry), std::move(*index)};
}

}  // namespace brackwell
