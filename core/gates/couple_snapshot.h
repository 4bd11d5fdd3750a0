#pragma once
// The prior snapshots of the couple gate: a revision a deleted file lived
// in, written below the run's scratch directory and compiled and indexed
// there, so that the file's owners are those of that revision.

#include <filesystem>
#include <string_view>

#include "core/config/config.h"
#include "core/gates/couple_check.h"
#include "core/git/scratch_dir.h"
#include "core/support/command_error.h"

namespace brackwell {

// An io error: the failure's displayed text followed by why the gate gives
// no answer without history and how to fetch it.
CommandError history_error(const CommandError& underlying);

// The revision's tree in scratch/label, its configuration, its path listing,
// its index and supersession map. An export or listing failure is a history
// error; a snapshot whose configuration cannot be read, or whose owners
// cannot be computed, is refused.
Result<PriorSnapshot> export_prior_snapshot(const std::filesystem::path& root,
                                            std::string_view revision, const ScratchDir& scratch,
                                            std::string_view label);

// The owners a written-out tree gives under config: its index built from
// its claim corpus (read_claim_corpus), whatever its corpus's other errors,
// and that corpus's supersession map. Fails only as the index build does.
Result<PriorSnapshot> build_tree_owners(const Config& config, const std::filesystem::path& tree);

}  // namespace brackwell
