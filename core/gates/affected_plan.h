#pragma once
// `verify --affected-by BASE --plan`: the change from the merge base of BASE
// and the head to the head, judged over the head commit's tree, written into
// a temporary directory (never the working tree) and removed afterwards.
// Nothing is run.

#include <filesystem>
#include <string_view>

#include "core/gates/affected_selection.h"
#include "core/support/command_error.h"

namespace brackwell {

// BASE, the head or their merge base that git cannot establish is refused
// with "... Nothing was selected; ..."; every other failure comes back unchanged.
Result<AffectedPlan> plan_affected_specs(const std::filesystem::path& root, std::string_view base,
                                         std::string_view head);

}  // namespace brackwell
