#pragma once
// The violation list of a loaded registry: stored local findings, then the
// corpus-wide checks run again over the loaded records.

#include <vector>

#include "core/support/violation.h"

namespace brackwell {

// Appends the recomputed findings to `list`, which holds the shards' stored
// local findings. The amends-verification codes (V-018..V-020) are stored
// in each spec's shard and recomputed too: a recomputed one equal to a stored one not yet
// matched is the same finding and is not appended again.
void append_recomputed(std::vector<Violation>& list, std::vector<Violation> recomputed);

}  // namespace brackwell
