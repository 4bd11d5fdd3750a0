#pragma once
// The first half of a compaction: the checks the corpus and the plan must
// pass, in order, and the id map that fixes what answers for every old id.
// Reads the repository; writes nothing.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/compact/plan.h"
#include "core/compact/result.h"
#include "core/config/config.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"

namespace brackwell {

struct CompactionPlanning {
  std::string specs_dir;  // normalised: no empty or "." segment, no trailing '/'
  IdMap map;
  std::vector<std::string> scanned;  // the scanned files, bytewise
  // The texts of the renumbered spec directories' files, read when they
  // were checked, for the rewrite pass to take instead of reading again.
  std::map<std::string, std::string, std::less<>> read_texts;
  // The repositories of their own inside this one (bytewise), which the
  // compaction neither reads nor changes.
  std::vector<std::string> nested_repositories;
  // The paths git tracks, sorted; nothing when git gave no index.
  std::optional<std::vector<std::string>> tracked;
  // The corpus as compiled before the rewrite, and the spec texts the
  // compiler read that are not in `read_texts`, by repository path.
  std::vector<SpecRecord> before;
  std::map<std::string, std::string, std::less<>> spec_texts;
};

// The survivors' new ids: contiguous ordinals from 000 in id order, or
// their own ids; at most 1000 can be numbered.
Result<IdMap> build_id_map(const std::vector<std::string>& sorted_ids,
                           const std::map<std::string, std::string>& removals, Renumber renumber);

// Checks and decisions in order; the first failing check is the error.
Result<CompactionPlanning> plan_compaction(const Config& config, const std::filesystem::path& root,
                                           const CompactPlan& plan);

}  // namespace brackwell
