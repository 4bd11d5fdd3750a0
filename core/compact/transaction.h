#pragma once
// Changing the user's tree as one transaction: a journal of every step is
// written first, each step is taken under an InterruptHold and marked done,
// and until the last one a signal, a failure or the next run can put every
// file back as it was. What was replaced is kept in a backup directory
// beside the journal. A file changed by someone else since the run read it
// is never written over, and on the way back never undone.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/compact/journal.h"
#include "core/compact/journal_place.h"
#include "core/compact/read_record.h"
#include "core/support/command_error.h"

namespace brackwell {

// What one step needs beyond its journal record: the bytes it writes and
// what the compaction read there.
struct StepInput {
  std::string_view content;
  const FileRead* read = nullptr;                      // Replace, Remove
  const std::vector<DirEntryRead>* entries = nullptr;  // SetAside: what was below it
  // SetAside of a directory whose files all moved: each file below it, with
  // what the compaction read there. Its entries are then compared by name
  // and type only, since each file's own state is checked against its read.
  std::vector<std::pair<std::string, const FileRead*>> files;
  std::string action;  // names the step in a failure: "writing docs/x.md"
};

struct RestoreReport {
  size_t undone = 0;                   // steps put back
  std::vector<std::string> restored;   // paths put back as they were, in the order undone
  std::vector<std::string> withdrawn;  // paths the run had made, taken away again
  std::vector<std::string> changed;    // left as they are: changed since the run
  std::vector<std::string> failed;     // could not be put back, with the reason
};

class Transaction {
 public:
  Transaction(const std::filesystem::path& root, JournalPlace place);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Writes the journal (no step taken yet) and arms the rollback on signals.
  Result<void> begin(std::vector<JournalStep> steps, std::vector<StepInput> inputs);
  // Resumes a journal found on disk (the lock held): the rollback is armed
  // for the restore or finish that follows.
  Result<void> resume(Journal journal);
  // Takes every step up to the drops; the first failure or refusal is the
  // error, and nothing has been undone yet.
  Result<void> run();
  // Marks the rewrite complete, deletes what was set aside, and removes the
  // backups and the journal. Gives the paths that could not be deleted;
  // `deleted` gets those that were.
  std::vector<std::string> finish(std::vector<std::string>* deleted = nullptr);
  // Undoes every step taken, newest first, and removes the journal unless
  // something could not be put back.
  RestoreReport restore();

  const Journal& journal() const { return journal_; }
  const std::filesystem::path& journal_path() const { return place_.journal; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  JournalPlace place_;
  Journal journal_;
};

// The signal a test stops at, after the nth step a run takes (forward or
// back), from BRACKWELL_TEST_COMPACT_STEP ("N:SIGNAL"); counted by
// Transaction itself.
void reached_transaction_step();

}  // namespace brackwell
