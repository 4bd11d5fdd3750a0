#pragma once
// The journal of one compaction's apply: every step it will take, written
// before the first change, then a line for each step as it is done (or, on
// the way back, undone). A run that dies part way leaves it, and the next
// run puts the tree back from it, or, when it shows the rewrite complete,
// finishes it. Once a run died writing it, a journal is outside input: the
// reader refuses what does not hold together instead of acting on it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

enum class JournalStepKind : uint8_t {
  Ensure,     // make the directory `path` (it may exist)
  Create,     // write a new file at `path`
  Replace,    // write over the file at `path`, its earlier bytes kept as `backup`
  Remove,     // take the file at `path` away into `backup`
  RemoveDir,  // remove the directory `path` when it is empty
  SetAside,   // rename the directory `path` to `aside` beside it
  RenameIn,   // rename the directory `aside`, filled beside `path`, to `path`
  Drop,       // delete the set-aside directory `aside`, once the rewrite is complete
};

struct JournalStep {
  JournalStepKind kind = JournalStepKind::Ensure;
  // Below the root ('/'-separated, plain segments), or absolute for a map
  // written outside the repository.
  std::string path;
  std::string backup;      // Replace, Remove: a file name in the backup directory
  std::string aside;       // SetAside, RenameIn, Drop: repository-relative
  std::string old_digest;  // Replace, Remove: SHA-256 hex of the bytes there before
  std::string new_digest;  // Create, Replace: SHA-256 hex of the bytes written
  uint32_t mode = 0;       // permission bits of what is made or put back

  bool operator==(const JournalStep&) const = default;
};

// What was done by a step: Ensure and RemoveDir may find nothing to do.
enum class StepOutcome : uint8_t { Pending, Acted, Idle };

struct Journal {
  int pid = 0;  // the run that wrote it
  std::vector<JournalStep> steps;
  bool begun = false;             // the step list is whole; steps may have been taken
  std::vector<StepOutcome> done;  // one per step
  bool complete = false;          // every step up to the drops is done
  bool restoring = false;
  std::vector<bool> undone;  // one per step

  bool operator==(const Journal&) const = default;
};

inline constexpr std::string_view kJournalHeader = "brackwell compact journal 1";

std::string_view journal_step_kind_name(JournalStepKind kind);

// The journal's text up to and including "begin": the header, the pid and
// every step. The progress lines are appended to it one by one.
std::string render_journal_head(const Journal& journal);
std::string render_done_line(size_t step, StepOutcome outcome);
std::string render_complete_line();
std::string render_restoring_line();
std::string render_undone_line(size_t step);
// The whole journal, progress included.
std::string render_journal(const Journal& journal);

// A record cut short at the very end (the run died writing it) is dropped;
// anything else that does not hold together is an error naming why.
Result<Journal> parse_journal(std::string_view text);

}  // namespace brackwell
