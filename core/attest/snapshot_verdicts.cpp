/*
 * Reads and writes the verdicts part of the authority snapshot, with one key table per small
 * record and a single writer that repeats the same keys. Each table is built on first use and kept
 * for the life of the program. The `lint` member goes through the functions of its own type
 * instead of a table here. Keys in the tables and the writer have to change together.
 */
#include "core/attest/snapshot_verdicts.h"

namespace brackwell {
namespace {

// All members are required, so a stored verdict that lacks a count does not pass as one with the
// struct's default of 0.
const Record<SnapshotCompileVerdict>& snapshot_compile_record() {
  static const Record<SnapshotCompileVerdict> record =
      Record<SnapshotCompileVerdict>("SnapshotCompileVerdict")
          .required("ok", &SnapshotCompileVerdict::ok)
          .required("errors", &SnapshotCompileVerdict::errors)
          .required("warnings", &SnapshotCompileVerdict::warnings);
  return record;
}

// `ok` is read as stored, independently of the two counts. The rule that it means both are 0 is
// applied where the verdict is built, in resolution_of.
const Record<SnapshotResolutionVerdict>& snapshot_resolution_record() {
  static const Record<SnapshotResolutionVerdict> record =
      Record<SnapshotResolutionVerdict>("SnapshotResolutionVerdict")
          .required("ok", &SnapshotResolutionVerdict::ok)
          .required("blocking", &SnapshotResolutionVerdict::blocking)
          .required("unresolved", &SnapshotResolutionVerdict::unresolved);
  return record;
}

// The JSON names are camel case while the members use underscores, so the string and the member
// pointer on each row have to be matched by eye; all four members have the same type and the
// compiler would accept a swapped pair.
const Record<SnapshotOwnership>& snapshot_ownership_record() {
  static const Record<SnapshotOwnership> record =
      Record<SnapshotOwnership>("SnapshotOwnership")
          .required("sourceFiles", &SnapshotOwnership::source_files)
          .required("claimed", &SnapshotOwnership::claimed)
          .required("floorOnly", &SnapshotOwnership::floor_only)
          .required("unclaimed", &SnapshotOwnership::unclaimed);
  return record;
}

const Record<SnapshotUnwitnessed>& snapshot_unwitnessed_record() {
  static const Record<SnapshotUnwitnessed> record =
      Record<SnapshotUnwitnessed>("SnapshotUnwitnessed")
          .required("total", &SnapshotUnwitnessed::total)
          .required("allowed", &SnapshotUnwitnessed::allowed);
  return record;
}

// Each nested record names its own table, which is built before this one because it is requested
// inside the initialiser. `lint` has no table argument, as its type is declared with the
// attestation records.
const Record<SnapshotVerdicts>& snapshot_verdicts_record() {
  static const Record<SnapshotVerdicts> record =
      Record<SnapshotVerdicts>("SnapshotVerdicts")
          .required("compile", &SnapshotVerdicts::compile, snapshot_compile_record())
          .required("lint", &SnapshotVerdicts::lint)
          .required("resolution", &SnapshotVerdicts::resolution, snapshot_resolution_record())
          .required("ownership", &SnapshotVerdicts::ownership, snapshot_ownership_record())
          .required("unwitnessed", &SnapshotVerdicts::unwitnessed, snapshot_unwitnessed_record());
  return record;
}

}  // namespace

// This overload is the way in for readers outside this source: the tables above have internal
// linkage, so the snapshot's root table can hold a SnapshotVerdicts member without knowing its
// layout.
ReadStatus read_value(ValueReader& r, SnapshotVerdicts& out) {
  return snapshot_verdicts_record()(r, out);
}

// Every count is written even when it is 0, matching the tables, in which no key is optional.
// Leaving out a zero would produce a document the reader rejects.
Json serialize_snapshot_verdicts(const SnapshotVerdicts& v) {
  return Json{
      {"compile",
       {{"ok", v.compile.ok}, {"errors", v.compile.errors}, {"warnings", v.compile.warnings}}},
      {"lint", serialize_lint_verdict(v.lint)},
      {"resolution",
       {{"ok", v.resolution.ok},
        {"blocking", v.resolution.blocking},
        {"unresolved", v.resolution.unresolved}}},
      {"ownership",
       {{"sourceFiles", v.ownership.source_files},
        {"claimed", v.ownership.claimed},
        {"floorOnly", v.ownership.floor_only},
        {"unclaimed", v.ownership.unclaimed}}},
      {"unwitnessed", {{"total", v.unwitnessed.total}, {"allowed", v.unwitnessed.allowed}}}};
}

}  // namespace brackwell
