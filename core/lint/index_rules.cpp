/*
 * Compares what the specs claim with what the committed index holds. Both passes accept a null
 * index: the first then returns at once, while the second still reports planned units of complete
 * specs, which takes only the records. Units from the two sides meet as format_unit_ref text, so
 * both must be written by that function.
 */
#include <optional>
#include <set>

#include <fmt/format.h>

#include "core/records/claimed_units.h"
#include "core/lint/corpus_rules.h"
#include "core/lint/lint_finding.h"

namespace brackwell {

void lint_unwitnessed_claims(const LintContext& context, const LintIndex* index,
                             std::vector<Violation>& findings) {
  if (!index) return;
  for (const UnwitnessedClaim& claim : index->unwitnessed_claims) {
    if (claim.allowed) continue;
    // The id comes from the committed index, which may still name a spec that the freshly compiled
    // records no longer have. The finding is then kept, but without a path.
    const SpecRecord* record = context.find(claim.spec);
    findings.push_back(make_lint_warning(
        "L-008",
        fmt::format(
            "spec '{}' claims '{}', which is in no content hash: its contents can change without "
            "staling any shard. Either add a covering glob to [index] extra_hashed_inputs, which "
            "records the file in the index's inputs record (codebase-index/inputs.json), so "
            "every edit to it is a governance change that rewrites that record (right for a few "
            "governance files, wrong for a tree of source), or claim a section or symbol unit, "
            "which is hashed through its span and stales only this spec's shard",
            claim.spec, claim.path),
        record ? std::optional<std::string>(record->spec_path) : std::nullopt));
  }
}

void lint_planned_units(const LintContext& context, const LintIndex* index,
                        std::vector<Violation>& findings) {
  // Gathered only for a corpus that marks some unit planned.
  std::optional<std::set<std::string>> resolved_units;
  auto resolved = [&]() -> const std::set<std::string>& {
    // A set that exists but is empty means the gathering is done, so the mappings are walked at
    // most once even when nothing resolves.
    if (!resolved_units) {
      resolved_units.emplace();
      // One location is enough for a unit to count as resolved. Without an index the set stays
      // empty, which is what keeps L-012 silent.
      if (index)
        for (const TraceMapping& mapping : index->mappings)
          for (const ResolvedUnit& unit : mapping.resolved_units)
            if (!unit.locations.empty()) resolved_units->insert(format_unit_ref(unit.unit));
    }
    return *resolved_units;
  };
  for (const SpecRecord& record : context.records()) {
    for (const UnitRef* unit : claimed_units(record)) {
      if (!unit->planned) continue;
      if (record.implementation == Implementation::Complete) {
        findings.push_back(make_lint_finding(
            "L-011", Severity::Error,
            fmt::format("spec '{}' is implementation: complete while unit '{}' is still marked "
                        "planned: completion asserts the work is done and a planned unit asserts "
                        "it is not. Drop the flag, or the completion",
                        record.id, unit_display_text(*unit)),
            record.spec_path));
      }
      // This test is separate from the one for completion, so a planned unit that resolves in a
      // complete spec gets both findings, the L-011 error first.
      if (resolved().contains(format_unit_ref(*unit))) {
        findings.push_back(make_lint_warning(
            "L-012",
            fmt::format("spec '{}' marks unit '{}' planned, and it now resolves: drop the flag. "
                        "The claim is unaffected either way, this is a signal about the "
                        "frontmatter",
                        record.id, unit_display_text(*unit)),
            record.spec_path));
      }
    }
  }
}

}  // namespace brackwell
