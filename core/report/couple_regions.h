#pragma once
// Where a couple violation lies within its file: the violation names the
// path and its owners, and the gate's own change set and ownership answer
// which changed lines those owners hold.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

struct OwnedRegionQuery {
  std::string path;
  std::vector<std::string> owners;
};

// Per queried path, the changed line ranges that one of its owners holds,
// ascending and disjoint. A path with none (deleted, not in the change, or
// changed only where its owners hold nothing) is absent.
using OwnedRegions = std::map<std::string, std::vector<LineRange>>;

// The change base...head as `couple --base --head` reads it, judged against
// the committed ledger, which must be fresh as the gate requires.
Result<OwnedRegions> couple_owned_regions(const std::filesystem::path& root, std::string_view base,
                                          std::string_view head,
                                          const std::vector<OwnedRegionQuery>& queries);

// Whether an owner holds any line of a range; holding a range implies
// holding every range around it.
using RangeHolder = std::function<bool(const LineRange&)>;

// The lines of `changed` that `holds` answers for one by one, found by
// halving each held range; past `budget` questions a held range is kept
// whole, so that a huge hunk costs a bounded number of ownership walks.
std::vector<LineRange> narrow_to_held_lines(const std::vector<LineRange>& changed,
                                            const RangeHolder& holds, size_t budget = 4096);

}  // namespace brackwell
