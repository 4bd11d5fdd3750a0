#include "core/compile/loader_violations.h"

#include <string_view>

namespace brackwell {

namespace {

bool is_stored_and_recomputed(std::string_view code) {
  return code == "V-018" || code == "V-019" || code == "V-020";
}

}  // namespace

void append_recomputed(std::vector<Violation>& list, std::vector<Violation> recomputed) {
  const size_t stored = list.size();
  std::vector<bool> matched(stored, false);
  for (Violation& v : recomputed) {
    if (is_stored_and_recomputed(v.code)) {
      bool seen = false;
      for (size_t i = 0; i < stored && !seen; ++i) {
        if (!matched[i] && list[i] == v) matched[i] = seen = true;
      }
      if (seen) continue;
    }
    list.push_back(std::move(v));
  }
}

}  // namespace brackwell
