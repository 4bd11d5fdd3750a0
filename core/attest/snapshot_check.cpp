/*
 * Compares a stored snapshot with one rebuilt from the repository and reports a match, a
 * difference in tool version, or the names of the members that differ.
 * compare_snapshot_to_recompute looks at the version first, rebuilds, and hands both records to
 * diff_snapshots. check_snapshot_canonical takes such an outcome and, for a match, goes on to the
 * bytes. A failed rebuild or serialisation is an error and not a mismatch.
 */
#include "core/attest/snapshot_check.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/attest/snapshot_build.h"
#include "core/support/schema_version.h"

namespace brackwell {
namespace {

const SnapshotSpec* find_spec(const std::vector<SnapshotSpec>& specs, const std::string& id) {
  auto found = std::find_if(specs.begin(), specs.end(),
                            [&](const SnapshotSpec& spec) { return spec.id == id; });
  return found == specs.end() ? nullptr : &*found;
}

}  // namespace

Result<void> check_snapshot_schema(std::string_view version) {
  return check_schema_version(kSnapshotSchema, version);
}

RecomputeOutcome diff_snapshots(const AuthoritySnapshot& stored, const AuthoritySnapshot& rebuilt) {
  if (stored == rebuilt) return RecomputeMatch{};
  const AuthoritySnapshot& s = stored;
  const AuthoritySnapshot& r = rebuilt;
  // The table names what differs; the comparison above has already ruled out a match. tool.version
  // has no row, since compare_snapshot_to_recompute returns before this point when it differs.
  const std::pair<std::string_view, bool> members[] = {
      {"schemaVersion", s.schema_version != r.schema_version},
      {"tool.name", s.tool.name != r.tool.name},
      {"digest", s.digest != r.digest},
      {"config", s.config != r.config},
      {"schemas", s.schemas != r.schemas},
      {"corpus.specs", s.corpus.specs != r.corpus.specs},
      {"corpus.inputsManifestHash", s.corpus.inputs_manifest_hash != r.corpus.inputs_manifest_hash},
      {"corpus.registryHash", s.corpus.registry_hash != r.corpus.registry_hash},
      {"committed.registry", s.committed.registry != r.committed.registry},
      {"committed.index", s.committed.index != r.committed.index},
      {"governanceInputs", s.governance_inputs != r.governance_inputs},
      {"verdicts.compile", s.verdicts.compile != r.verdicts.compile},
      {"verdicts.lint", s.verdicts.lint != r.verdicts.lint},
      {"verdicts.resolution", s.verdicts.resolution != r.verdicts.resolution},
      {"verdicts.ownership", s.verdicts.ownership != r.verdicts.ownership},
      {"verdicts.unwitnessed", s.verdicts.unwitnessed != r.verdicts.unwitnessed},
      {"exclusions", s.exclusions != r.exclusions},
  };
  std::vector<std::string> out;
  for (const auto& [name, differs] : members)
    if (differs) out.emplace_back(name);
  // Two passes by id: with a, b stored and b, c rebuilt, this one reports a as gone and b if its
  // contents differ, and the next reports c as new.
  for (const SnapshotSpec& spec : s.specs) {
    const SnapshotSpec* match = find_spec(r.specs, spec.id);
    if (!match) {
      out.push_back(fmt::format("specs[{}] is gone", spec.id));
    } else if (*match != spec) {
      out.push_back(fmt::format("specs[{}]", spec.id));
    }
  }
  for (const SnapshotSpec& spec : r.specs)
    if (!find_spec(s.specs, spec.id)) out.push_back(fmt::format("specs[{}] is new", spec.id));
  // Reached when the records are unequal but no row or id lookup showed it, for example the same
  // specs in another order.
  if (out.empty()) out.emplace_back("specs order, or a member this build does not name");
  return ContentMismatch{std::move(out)};
}

Result<RecomputeOutcome> compare_snapshot_to_recompute(const Config& config,
                                                       const std::filesystem::path& root,
                                                       const AuthoritySnapshot& stored) {
  // Tested first, so a snapshot from another version costs no rebuild and is not reported as a
  // content mismatch.
  if (stored.tool.version != kRunningVersion)
    return VersionMismatch{stored.tool.version, std::string(kRunningVersion)};
  auto built = build_authority_snapshot(config, root);
  if (!built) return fail(std::move(built.error()));
  return diff_snapshots(stored, built->record);
}

Result<RecomputeOutcome> check_snapshot_canonical(RecomputeOutcome outcome,
                                                  const AuthoritySnapshot& stored,
                                                  std::string_view bytes) {
  // A mismatch passes through unchanged. Equal records can still come from text laid out
  // differently, so a match has its bytes checked against the canonical ones.
  if (!std::holds_alternative<RecomputeMatch>(outcome)) return outcome;
  auto canonical = snapshot_canonical_bytes(stored);
  if (!canonical) return fail(std::move(canonical.error()));
  return check_canonical_bytes(*canonical, bytes);
}

}  // namespace brackwell
