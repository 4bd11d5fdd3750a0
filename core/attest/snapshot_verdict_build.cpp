/*
 * Derives the snapshot's verdicts by reducing one run's results to flags and counts. Compile
 * figures come from the corpus, lint from the findings, and the other three from the index, with
 * ownership and unwitnessed claims also using the configuration and repository root. The corpus,
 * index and findings must belong to the same run, since nothing here checks that they agree.
 */
#include "core/attest/snapshot_verdict_build.h"

#include <set>

#include "core/attest/attestation_build.h"
#include "core/compile/spec_verdict.h"
#include "core/index/freshness.h"
#include "core/index/witnesses.h"
#include "core/workspace/territories.h"

namespace brackwell {
namespace {

// Adds up two separate signs of trouble, and either one clears `ok`: no blocking diagnostics but 2
// owning units without a location gives ok false, blocking 0, unresolved 2.
SnapshotResolutionVerdict resolution_of(const CodebaseIndex& index) {
  SnapshotResolutionVerdict out;
  for (const Diagnostic& error : index.diagnostics.errors)
    if (is_unresolved_unit_code(error.code)) ++out.blocking;
  // Units are counted per mapping without removing duplicates, so a unit listed under two mappings
  // adds 2. Units that do not claim ownership are skipped even when they have no location.
  for (const TraceMapping& mapping : index.traceability.mappings)
    for (const ResolvedUnit& unit : mapping.resolved_units)
      if (unit.ownership && unit.locations.empty()) ++out.unresolved;
  out.ok = out.blocking == 0 && out.unresolved == 0;
  return out;
}

SnapshotOwnership ownership_of(const Config& config, const std::filesystem::path& root,
                               const CodebaseIndex& index) {
  const CoverageReport report = assign_files_to_packages(
      config, index, collect_package_source_files(config, root, index), {});
  // The braces fill SnapshotOwnership by position: source files, claimed, floor-only, unclaimed.
  // All four are the same integer type, so reordering the struct's fields would still compile and
  // silently swap the counts.
  return {report.source_files, report.claimed_files, report.floor_only_files.size(),
          report.unclaimed_files.size()};
}

SnapshotUnwitnessed unwitnessed_of(const Config& config, const std::filesystem::path& root,
                                   const CodebaseIndex& index) {
  // Sets make the counts distinct paths rather than claims. If one path is claimed twice and only
  // one claim is allowed, it counts once in each, giving total 1 and allowed 1. The allowed count
  // can never exceed the total.
  std::set<std::string> all, allowed;
  for (const UnwitnessedClaim& claim : find_unwitnessed_claims(config, root, index)) {
    all.insert(claim.path);
    if (claim.allowed) allowed.insert(claim.path);
  }
  return {all.size(), allowed.size()};
}

}  // namespace

Result<SnapshotVerdicts> build_snapshot_verdicts(const Config& config,
                                                 const std::filesystem::path& root,
                                                 const CompiledCorpus& corpus,
                                                 const CodebaseIndex& index,
                                                 const std::vector<Violation>& findings) {
  SnapshotVerdicts out;
  // Lint is the one step that can fail, so it runs before the index is walked and its error is
  // passed on unchanged.
  auto lint = make_lint_verdict(findings);
  if (!lint) return fail(std::move(lint.error()));
  out.lint = std::move(*lint);
  out.resolution = resolution_of(index);
  out.ownership = ownership_of(config, root, index);
  out.unwitnessed = unwitnessed_of(config, root, index);
  const auto& violations = corpus.document.validation.violations;
  // The flag is the compiler's own decision, not worked out from the two counts below it.
  out.compile.ok = corpus.passed;
  out.compile.errors = count_severity(violations, Severity::Error);
  out.compile.warnings = count_severity(violations, Severity::Warning);
  return out;
}

}  // namespace brackwell
