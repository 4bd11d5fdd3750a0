#pragma once
// The groups a large corpus's graph draws, one node each, every group small
// enough that its own graph can be read. Specs group by `domain` (those
// without one together); a group above the bound splits by the words of
// its specs' ids (the ordinal aside: "049-auth-login" is "auth", then
// "login"), one word deeper each time, and where the words tell no more
// apart, into runs of ids in order. The small parts a split makes are
// taken together in name order up to the bound, and so are the domains
// when there are more of them than the bound.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell::report {

struct GroupedSpec {
  std::string_view id;
  std::string_view domain;  // empty: none
};

struct SpecGroup {
  std::string name;           // "payments", "(no domain) › auth", "payments › 001-a … 150-z"
  std::vector<size_t> specs;  // positions in the input, in its order
};

// Every spec in exactly one group, none above `bound` specs; the groups in
// a fixed order (by domain, then by word), the same for the same input.
std::vector<SpecGroup> group_specs(const std::vector<GroupedSpec>& specs, size_t bound);

}  // namespace brackwell::report
