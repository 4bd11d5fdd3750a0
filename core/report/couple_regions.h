#pragma once
// Where a couple violation lies within its file: the violation names the
// path and its owners, and the gate's own change set and ownership answer
// which changed lines those owners hold.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/change_set.h"
#include "core/support/command_error.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

struct OwnedRegionQuery {
  std::string path;
  std::vector<std::string> owners;
};

// A place in the head's file that one of a violation's owners answers for.
struct OwnedRegion {
  LineRange lines;  // the head's lines
  // Set when the merge base's owner holds these base lines and the change
  // replaced or removed them at `lines`; lines that are only removed lie at
  // the head line that now follows them.
  std::optional<LineRange> base_lines;
  bool operator==(const OwnedRegion&) const = default;
  auto operator<=>(const OwnedRegion&) const = default;
};

// Per queried path, the changed places that one of its owners holds at the
// head or held at the merge base, ordered. A path with none (deleted, not in
// the change, or changed only where its owners hold nothing) is absent.
using OwnedRegions = std::map<std::string, std::vector<OwnedRegion>>;

// The change base...head as `couple --base --head` reads it: the head's
// owners from the committed ledger, which must be fresh as the gate
// requires, and the merge base's from its own committed index, read as the
// gate reads it.
Result<OwnedRegions> couple_owned_regions(const std::filesystem::path& root, std::string_view base,
                                          std::string_view head,
                                          const std::vector<OwnedRegionQuery>& queries);

// The head places of the base ranges in `held`, each within one hunk of
// `file`: the lines the hunk wrote stand for it (its new-side lines when
// the file does not say which it wrote). A range that lies in no
// hunk, or a file whose sides do not pair hunk by hunk, gives nothing.
std::vector<OwnedRegion> place_base_lines(const ChangedFile& file,
                                          const std::vector<LineRange>& held);

// Of each held range, the lines the change wrote (`written`, per hunk): a
// region shows what the change put there, not the line after a replaced
// one that the gate also judges. A held range that holds no written line
// lies where lines were only removed, and stays as it is.
std::vector<LineRange> keep_written_lines(const std::vector<LineRange>& held,
                                          const std::vector<LineRange>& written);

// Whether an owner holds any line of a range; holding a range implies
// holding every range around it.
using RangeHolder = std::function<bool(const LineRange&)>;

// The lines of `changed` that `holds` answers for one by one, found by
// halving each held range; past `budget` questions a held range is kept
// whole, so that a huge hunk costs a bounded number of ownership walks.
std::vector<LineRange> narrow_to_held_lines(const std::vector<LineRange>& changed,
                                            const RangeHolder& holds, size_t budget = 4096);

}  // namespace brackwell
