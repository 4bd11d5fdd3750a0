#pragma once
// One run of the couple gate up to its report: the change set, the
// pull-request waivers, the dependency-only auto-waiver, the prior
// snapshots of deleted files, and the ownership check.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/gates/couple_check.h"
#include "core/gates/couple_inputs.h"
#include "core/git/scratch_dir.h"
#include "core/support/command_error.h"

namespace brackwell {

struct CoupleArgs {
  std::string base = "origin/main";
  std::string head = "HEAD";
  std::vector<std::string> waiver_uses;
  std::optional<std::filesystem::path> pr_body;
  std::optional<std::filesystem::path> paths_from;
  std::optional<std::string> waiver_as_of;
  bool include_uncommitted = false;
};

struct CoupleOutcome {
  Config config;
  CoupleChanges changes;
  CoupleReport report;
  bool auto_waived = false;
  // The prior snapshots' directory, made only when a file was deleted; it
  // goes with the outcome, once the report has been printed.
  std::optional<ScratchDir> scratch;
};

Result<CoupleOutcome> run_couple_gate(const std::filesystem::path& root, const CoupleArgs& args);

}  // namespace brackwell
