#pragma once
// The authority snapshot document: which inputs were read and what they
// hashed to, whether the committed registry and index match a recompute,
// the verdicts, and every spec's territory digest and spec attestation hash.
// One JSON value (absent optionals left out, an unset stateDir as null),
// its canonical bytes, and the strict reader of a stored snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/attest/attestation_records.h"
#include "core/attest/snapshot_verdicts.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"
#include "core/support/record_reader.h"

namespace brackwell {

inline constexpr std::string_view kSnapshotSchemaVersion = "0.1.0";
inline constexpr std::string_view kSnapshotDigestScheme = "frame/1";
inline constexpr std::string_view kNonUtf8DirectClaim = "non-utf8-direct-claim";

struct SnapshotConfig {
  bool present = false;
  std::optional<std::string> hash;  // set exactly when present
  bool operator==(const SnapshotConfig&) const = default;
};

struct SnapshotSchemas {
  std::string registry;
  std::string index;
  std::string corpus_attestation;
  std::string spec_attestation;
  bool operator==(const SnapshotSchemas&) const = default;
};

struct SnapshotCorpus {
  uint64_t specs = 0;
  std::string inputs_manifest_hash;
  std::string registry_hash;
  bool operator==(const SnapshotCorpus&) const = default;
};

struct CommittedTree {
  uint64_t files = 0;
  std::optional<std::string> hash;  // set exactly when files is not 0
  bool matches_recompute = false;
  bool operator==(const CommittedTree&) const = default;
};

struct SnapshotCommitted {
  CommittedTree registry;
  CommittedTree index;
  bool operator==(const SnapshotCommitted&) const = default;
};

struct SnapshotGovernanceInputs {
  std::vector<std::string> paths;   // bytewise
  std::optional<std::string> hash;  // set exactly when paths is not empty
  bool operator==(const SnapshotGovernanceInputs&) const = default;
};

struct SnapshotSpec {
  std::string id;
  std::string status;
  std::optional<std::string> implementation;
  std::optional<std::string> territory_digest;
  std::optional<std::string> spec_attestation_hash;
  std::optional<std::string> spec_attestation_unavailable;
  bool operator==(const SnapshotSpec&) const = default;
};

struct SnapshotExclusions {
  std::vector<std::string> resolver_exclusions;
  std::optional<std::string> state_dir;  // written as null when unset
  std::vector<std::string> unwitnessed_allowed;
  std::vector<std::string> bypass_prefixes;
  bool operator==(const SnapshotExclusions&) const = default;
};

struct AuthoritySnapshot {
  std::string schema_version;
  ToolStamp tool;
  std::string digest;
  SnapshotConfig config;
  SnapshotSchemas schemas;
  SnapshotCorpus corpus;
  SnapshotCommitted committed;
  SnapshotGovernanceInputs governance_inputs;
  SnapshotVerdicts verdicts;
  std::vector<SnapshotSpec> specs;
  SnapshotExclusions exclusions;
  bool operator==(const AuthoritySnapshot&) const = default;
};

Json serialize_authority_snapshot(const AuthoritySnapshot& snapshot);
// Internal error when a text is not UTF-8.
Result<std::string> snapshot_canonical_bytes(const AuthoritySnapshot& snapshot);
ReadResult<AuthoritySnapshot> deserialize_authority_snapshot(std::string_view text);

}  // namespace brackwell
