#pragma once
// Applying a compaction result to the repository: the removed specs'
// directories go, every rewritten file is written (a moved one removed from
// its old place) and the corpus map is written last. Nothing is done through
// a symbolic link; every path is checked before the first change, and a
// failure part-way says what was already done.

#include <filesystem>
#include <string_view>

#include "core/compact/journal_place.h"
#include "core/compact/result.h"
#include "core/support/command_error.h"

namespace brackwell {

// io "compact: {action}: {error}".
CommandError compaction_io_error(std::string_view action, std::string_view error);

// `map_out` as given: relative to the root, or absolute (one that leads
// into the repository is written as the repository path it is).
// Taken as one transaction journaled at `place`: a failure, a refusal of a
// file changed since it was read, or a signal undoes every step taken.
Result<void> apply_compaction(const std::filesystem::path& root, const CompactionResult& result,
                              const std::filesystem::path& map_out, const JournalPlace& place);
// The journal where locate_journal puts it.
Result<void> apply_compaction(const std::filesystem::path& root, const CompactionResult& result,
                              const std::filesystem::path& map_out);

}  // namespace brackwell
