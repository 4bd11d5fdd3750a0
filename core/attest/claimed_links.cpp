/*
 * Goes through the specs and their claimed units in order and returns the first refusal the link
 * guard gives; units without a claimed path are passed over.
 */
#include "core/attest/claimed_links.h"

#include "core/records/claimed_units.h"
#include "core/workspace/link_guard.h"

namespace brackwell {

Result<void> refuse_claims_led_out(const std::filesystem::path& root,
                                   const std::vector<SpecRecord>& specs) {
  for (const SpecRecord& record : specs)
    for (const UnitRef* unit : claimed_units(record))
      if (auto path = claimed_path(*unit))
        if (auto inside = refuse_escaping_link_on_path(root, *path); !inside) return inside;
  return {};
}

}  // namespace brackwell
