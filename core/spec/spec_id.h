#pragma once
// Spec ids (`049-compile-one-spec`) and the references that name them: the
// full id, or the bare ordinal before the first '-'; a match made a Result.

#include <string>
#include <string_view>
#include <vector>

#include "core/spec/spec_ref_match.h"
#include "core/support/command_error.h"

namespace brackwell {

CommandError ambiguous_spec_ref_error(std::string_view reference,
                                      const std::vector<std::string>& candidates);
Result<std::string> spec_ref_result(std::string_view reference, SpecRefMatch match);

template <class Records>
Result<std::string> resolve_spec_ref(std::string_view reference, const Records& records) {
  return spec_ref_result(reference, match_spec_ref(reference, records));
}

Result<std::string> resolve_spec_ref_owned(std::string_view reference,
                                           std::vector<std::string> ids);

}  // namespace brackwell
