#pragma once
// The couple gate's judgement: every changed path that is not bypassed
// needs an authoring edit to the spec.md of a spec that owns it (C-001),
// and, under `[coupling] require_ownership`, a governed file needs a
// specific claim (C-002). A deleted file is judged against the revision it
// lived in. The pull-request waivers are then applied to what was found.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/gates/tree_links.h"
#include "core/gates/waivers.h"
#include "core/git/change_set.h"
#include "core/records/index_records.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

// A revision a deleted file is judged against.
struct PriorSnapshot {
  std::optional<std::set<std::string>> paths;  // every path of its tree
  CodebaseIndex index;
  SupersessionMap supersession;
};

struct PriorSnapshots {
  std::optional<PriorSnapshot> merge_base;
  std::optional<PriorSnapshot> head_commit;
  std::set<std::string> head_commit_deletions;  // judged at head_commit instead
};

struct CoupleDeletion {
  std::string path;
  std::string snapshot;  // "merge-base", "head-commit" or "head-tree"
  bool absent_at_snapshot = false;
  bool operator==(const CoupleDeletion&) const = default;
};

struct CoupleReport {
  std::vector<Violation> violations;  // waived or not, by path
  std::optional<std::string> waiver;  // the first effective reason, when nothing stays unwaived
  uint64_t checked_paths = 0;
  std::vector<CoupleDeletion> deletions;  // by path
  std::vector<WaiverReport> waivers;
  std::vector<std::string> unattached_waiver_lines;
  // Said in the text report: what the judgement could not read, and whose
  // owners it used instead.
  std::vector<std::string> notes;
  // Said first in the text report, whatever the verdict; not part of JSON.
  std::optional<std::string> preface;
};

// Nothing, or the usage error of an `--waiver-as-of` that is no date.
Result<void> parse_waiver_as_of(const WaiverInputs& inputs);

// A file's text in the tree the live index describes, or nothing when it
// cannot be read.
using LiveTextReader = std::function<std::optional<std::string>(std::string_view path)>;

// A text's lines as views into it; none when there is no text.
std::vector<std::string_view> text_lines(const std::optional<std::string>& text);

// The owners of a file's ranges at one end: a claim on a path the index
// read the file through (a link, or a directory link above it) owns its
// lines as a claim on the file does; a submodule's commit is owned by
// every claim on, below or above its path.
std::set<std::string> find_end_owners(std::string_view specs_dir, const ChangedFile& file,
                                      const std::vector<LineRange>& ranges,
                                      const CodebaseIndex& index,
                                      const SupersessionMap& supersession,
                                      const std::vector<std::string_view>& lines,
                                      const std::vector<TreeLink>& links);

// The merge base as the judgement reads it: the owners its committed index
// names, its texts of the changed files, and its links.
struct BaseOwners {
  const CodebaseIndex& index;
  const SupersessionMap& supersession;
  LiveTextReader read_text;
  std::vector<TreeLink> links;
};

struct ChangeEnds {
  const BaseOwners* base = nullptr;  // none: every line is judged by its head owners
  std::vector<TreeLink> head_links;
};

// A changed file that is not deleted is read through read_live_text, so
// that a change to what lies directly above an owned symbol (its attributes
// and doc comments) counts as a change to the symbol. A changed line that
// the merge base owns needs an authoring edit to one of its base owners,
// whoever owns it at the head: what the change itself claims grants it
// nothing. A line the base does not own needs one of its head owners.
Result<CoupleReport> check_change_ownership(
    const Config& config, const std::vector<SpecRecord>& records, const CodebaseIndex& index,
    const std::set<std::string>& governed_scope, const PriorSnapshots& snapshots,
    const ChangeSet& changes, const ParsedWaivers& waivers, const WaiverInputs& inputs,
    const LiveTextReader& read_live_text = {}, const ChangeEnds& ends = {});

// The head's owners: its committed index, proven fresh under its own
// configuration, or, when the change edits the configuration, its
// ownership built again under the configuration it is judged by.
struct HeadOwners {
  const Config& own_config;
  bool rebuild = false;
  // A written-out head's submodules, whose files its tree cannot hold.
  std::vector<std::string> submodules = {};
};

// Loads the head's owners and judges the change against them (under
// config) and against the merge base's in ends.
Result<CoupleReport> couple_change(const Config& config, const std::filesystem::path& root,
                                   const ChangeSet& changes, const ParsedWaivers& waivers,
                                   const WaiverInputs& inputs, const PriorSnapshots& snapshots,
                                   const HeadOwners& head, const ChangeEnds& ends);

bool has_unwaived_violations(const CoupleReport& report);
// The violations still in force, in report order.
std::vector<Violation> unwaived_violations(const CoupleReport& report);

}  // namespace brackwell
