#pragma once
// Binding the clean snapshot that content is served from: a named revision,
// or HEAD once the working tree and the index are proven clean, resolved to
// full commit and tree ids and exported into a private temporary directory
// (removed with the snapshot) whose configuration is then loaded. The
// working tree is never read for content.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/content/content_records.h"
#include "core/git/scratch_dir.h"
#include "core/support/command_error.h"

namespace brackwell {

struct BoundSnapshot {
  ScratchDir export_dir;        // brackwell-content-<pid>-<nanos>-<attempt>
  std::filesystem::path root;   // <export_dir>/tree
  std::string repository;       // as given, opaque
  std::string commit;           // full id
  std::string tree;             // full id
  bool named_revision = false;  // clear: HEAD bound after the clean check
  Config config;                // read from the export

  DirtyState dirty_state() const {
    return named_revision ? DirtyState::CleanExport : DirtyState::CleanWorkingTree;
  }
  SnapshotRef identity() const { return {repository, commit, tree, dirty_state()}; }
  // The error as the user can follow it: the export goes with the snapshot,
  // so a path below it is named repository-relative ("." for the root).
  CommandError in_repository_terms(const CommandError& error) const;
};

// Complete or nothing: a failure after the export directory exists removes it.
Result<BoundSnapshot> bind_clean_snapshot(const std::filesystem::path& root,
                                          std::string_view repository,
                                          const std::optional<std::string>& revision);

// Refused "snapshot-changed: the repository moved while the packet was read"
// when the revision (HEAD, after the clean check, when none) now names
// another commit than the bound one.
Result<void> recheck_snapshot(const std::filesystem::path& root,
                              const std::optional<std::string>& revision,
                              std::string_view bound_commit);

}  // namespace brackwell
