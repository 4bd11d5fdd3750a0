/*
 * Looks records up by id through pointers into the caller's vector, so the root, configuration and
 * records must outlive the context and the vector must not be resized or reordered meanwhile.
 */
#include "core/lint/lint_context.h"

namespace brackwell {

LintContext::LintContext(const std::filesystem::path& root, const Config& config,
                         const std::vector<SpecRecord>& records)
    : root_(root), config_(config), records_(records) {
  // When an id repeats, try_emplace keeps the earlier record.
  for (const SpecRecord& record : records) by_id_.try_emplace(record.id, &record);
}

const SpecRecord* LintContext::find(const std::string& id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

bool is_live_spec(const SpecRecord& record) {
  return record.status == Status::Draft || record.status == Status::Approved;
}

}  // namespace brackwell
