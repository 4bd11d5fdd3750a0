#pragma once
// Building the authority snapshot from the repository as it stands: the
// corpus compiled, the index computed and the lint run once each, the
// configuration, the committed trees, the governance inputs and every
// spec's territory hashed as frames, and each spec's attestation hash.
// Nothing is written or printed.

#include <filesystem>
#include <string_view>

#include "core/attest/attestation_build.h"
#include "core/attest/snapshot_records.h"
#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"
#include "core/support/frame_digest.h"

namespace brackwell {

Result<Built<AuthoritySnapshot>> build_authority_snapshot(const Config& config,
                                                          const std::filesystem::path& root);

// The `.json` files directly in the directory, each under its path below
// the root; a missing directory adds nothing, and a link there, or the
// directory being one, is refused.
Result<void> frame_directory_files(const std::filesystem::path& root,
                                   const std::filesystem::path& dir, FrameMap& frame);

// What the spec's owning units resolve to: files, links (by their target
// text, never followed) and empty directories.
Result<FrameMap> frame_spec_territory(const Config& config, const std::filesystem::path& root,
                                      const CodebaseIndex& index, std::string_view spec_id);

// brackwell.toml and the matches of `[index] extra_hashed_inputs` outside
// the state directory; a match that resolves outside the repository is left
// out.
Result<SnapshotGovernanceInputs> collect_governance_inputs(const Config& config,
                                                           const std::filesystem::path& root);

SnapshotExclusions collect_snapshot_exclusions(const Config& config);

}  // namespace brackwell
