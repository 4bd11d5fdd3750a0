#pragma once
// One run of the delta up to its report: the two revisions resolved, their
// merge base found, the changed paths listed, both trees written below a
// private temporary directory (removed before the report is returned) and
// classified under the merge-base tree's configuration. The working tree
// and its configuration are never read.

#include <filesystem>
#include <string_view>

#include "core/gates/delta_report.h"
#include "core/support/command_error.h"

namespace brackwell {

Result<DeltaReport> run_delta_gate(const std::filesystem::path& root, std::string_view base,
                                   std::string_view head);

}  // namespace brackwell
