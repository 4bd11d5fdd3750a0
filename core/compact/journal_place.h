#pragma once
// Where a repository's compaction journal lives, and the lock that lets one
// compact run at a time work on it.

#include <filesystem>

#include "core/support/command_error.h"
#include "core/support/unique_fd.h"

namespace brackwell {

// Where a repository's compaction journal lives, with its backups and lock.
struct JournalPlace {
  std::filesystem::path journal;
  std::filesystem::path backups;
  std::filesystem::path lock;
};

// git's own directory (`git rev-parse --git-path`); outside a repository
// the configured state directory, or the root.
JournalPlace locate_journal(const std::filesystem::path& root);

// Held for a whole compact run; a second run is refused, naming the first.
class JournalLock {
 public:
  static Result<JournalLock> take(const JournalPlace& place);
  JournalLock(JournalLock&&) = default;
  JournalLock& operator=(JournalLock&&) = default;
  ~JournalLock();

 private:
  JournalLock() = default;
  UniqueFd fd_;
  std::filesystem::path path_;
};

}  // namespace brackwell
