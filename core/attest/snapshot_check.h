#pragma once
// Checking a stored authority snapshot: the version gate, the rebuild
// compared member by member (a difference names the member, never the two
// values), and the check that the stored bytes are the canonical ones.

#include <filesystem>
#include <string_view>

#include "core/attest/attestation_check.h"
#include "core/attest/snapshot_records.h"
#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell {

Result<void> check_snapshot_schema(std::string_view version);

// The members of the stored snapshot that differ from the rebuilt one, in
// report order, then the spec elements gone, changed and new.
RecomputeOutcome diff_snapshots(const AuthoritySnapshot& stored, const AuthoritySnapshot& rebuilt);

// Another tool version is a VersionMismatch without reading the repository.
Result<RecomputeOutcome> compare_snapshot_to_recompute(const Config& config,
                                                       const std::filesystem::path& root,
                                                       const AuthoritySnapshot& stored);

Result<RecomputeOutcome> check_snapshot_canonical(RecomputeOutcome outcome,
                                                  const AuthoritySnapshot& stored,
                                                  std::string_view bytes);

}  // namespace brackwell
