#pragma once
// The validation rules that can only be judged over the whole corpus. Each
// takes records (sorted by id by the caller) or (id, specPath) pairs, so the
// registry loader can run them again over committed records; each appends to
// the caller's list and never fails.

#include <string>
#include <string_view>
#include <vector>

#include "core/support/violation.h"

namespace brackwell {

struct SpecIdPair {
  std::string_view id;
  std::string_view spec_path;
};

// V-003 (duplicate ids, no path) after every V-004 (a numeric prefix shared
// by two ids, on the later pair's path).
void check_duplicate_ids(const std::vector<SpecIdPair>& pairs, std::vector<Violation>& out);

}  // namespace brackwell
