#include "core/spec/spec_id.h"

#include <algorithm>

#include <fmt/format.h>

namespace brackwell {

std::string_view spec_ordinal(std::string_view id) {
  return id.substr(0, id.find('-'));
}

void SpecRefMatcher::offer(std::string_view id) {
  if (id == reference_) {
    exact_ = true;
  } else if (!exact_ && spec_ordinal(id) == reference_) {
    candidates_.emplace_back(id);
  }
}

SpecRefMatch SpecRefMatcher::finish() && {
  if (exact_) return SpecRefResolved{std::string(reference_)};
  std::sort(candidates_.begin(), candidates_.end());
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  if (candidates_.empty()) return SpecRefUnknown{};
  if (candidates_.size() == 1) return SpecRefResolved{std::move(candidates_.front())};
  return SpecRefAmbiguous{std::move(candidates_)};
}

SpecRefMatch match_spec_ref_in_list(std::string_view reference,
                                    const std::vector<std::string>& ids) {
  SpecRefMatcher matcher(reference);
  for (const std::string& id : ids) matcher.offer(id);
  return std::move(matcher).finish();
}

std::string match_spec_ref_in_ids(std::string_view reference, const std::vector<std::string>& ids) {
  SpecRefMatch match = match_spec_ref_in_list(reference, ids);
  if (auto* resolved = std::get_if<SpecRefResolved>(&match)) return std::move(resolved->id);
  return std::string(reference);
}

CommandError ambiguous_spec_ref_error(std::string_view reference,
                                      const std::vector<std::string>& candidates) {
  return CommandError::not_found(
      fmt::format("spec '{}' is ambiguous: {} specs share that ordinal ({})", reference,
                  candidates.size(), fmt::join(candidates, ", ")));
}

Result<std::string> spec_ref_result(std::string_view reference, SpecRefMatch match) {
  if (auto* resolved = std::get_if<SpecRefResolved>(&match)) return std::move(resolved->id);
  if (auto* ambiguous = std::get_if<SpecRefAmbiguous>(&match))
    return fail(ambiguous_spec_ref_error(reference, ambiguous->ids));
  return fail(CommandError::not_found(fmt::format("spec '{}'", reference)));
}

Result<std::string> resolve_spec_ref_owned(std::string_view reference,
                                           std::vector<std::string> ids) {
  return spec_ref_result(reference, match_spec_ref_in_list(reference, ids));
}

}  // namespace brackwell
