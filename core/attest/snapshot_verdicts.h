#pragma once
// The verdicts of the authority snapshot: five small records of flags and
// counts, each its own record so that a recompute can name the one that
// changed, with their reader and writer (snapshot_verdict_build.h makes them).

#include <cstdint>

#include "core/attest/attestation_records.h"
#include "core/support/json_value.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct SnapshotCompileVerdict {
  bool ok = true;
  uint64_t errors = 0;
  uint64_t warnings = 0;
  bool operator==(const SnapshotCompileVerdict&) const = default;
};

struct SnapshotResolutionVerdict {
  bool ok = true;
  uint64_t blocking = 0;    // error diagnostics of an unresolved claimed unit
  uint64_t unresolved = 0;  // owning units without a location
  bool operator==(const SnapshotResolutionVerdict&) const = default;
};

// Package source files by how firmly a spec claims them.
struct SnapshotOwnership {
  uint64_t source_files = 0;
  uint64_t claimed = 0;
  uint64_t floor_only = 0;
  uint64_t unclaimed = 0;
  bool operator==(const SnapshotOwnership&) const = default;
};

// Distinct claimed paths no content hash of the index covers.
struct SnapshotUnwitnessed {
  uint64_t total = 0;
  uint64_t allowed = 0;
  bool operator==(const SnapshotUnwitnessed&) const = default;
};

struct SnapshotVerdicts {
  SnapshotCompileVerdict compile;
  LintVerdict lint;
  SnapshotResolutionVerdict resolution;
  SnapshotOwnership ownership;
  SnapshotUnwitnessed unwitnessed;
  bool operator==(const SnapshotVerdicts&) const = default;
};

ReadStatus read_value(ValueReader& r, SnapshotVerdicts& out);
Json serialize_snapshot_verdicts(const SnapshotVerdicts& verdicts);

}  // namespace brackwell
