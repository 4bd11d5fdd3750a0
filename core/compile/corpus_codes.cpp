/*
 * Looks a violation code up in a fixed list; V-015 to V-017 are absent because check_unit_claims
 * needs claims that only a compilation from sources carries.
 */
#include <algorithm>
#include <array>

#include "core/compile/corpus_checks.h"

namespace brackwell {

bool is_recomputed_from_records(std::string_view code) {
  static constexpr std::array<std::string_view, 16> kCodes = {
      "V-003", "V-004", "V-008", "V-010", "V-014", "V-018", "V-019", "V-020",
      "V-028", "V-029", "V-030", "V-031", "V-041", "V-043", "V-045", "V-046"};
  return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

}  // namespace brackwell
