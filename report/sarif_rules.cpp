#include "report/sarif_rules.h"

#include <algorithm>
#include <array>

namespace brackwell::report {
namespace {

constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity I = Severity::Info;

// Sorted by code, so that a lookup is a binary search.
constexpr std::array kRules = {
    RuleDescription{
        "C-001", E,
        "A changed file came without an authoring edit to the spec.md of any spec that owns it."},
    RuleDescription{
        "C-002", E,
        "A governed file is claimed by no specific spec while [coupling] require_ownership is on."},
    RuleDescription{"I-001", E, "A Cargo manifest cannot be parsed."},
    RuleDescription{"I-002", E, "A package.json manifest cannot be parsed."},
    RuleDescription{"I-003", E, "A crate unit matches no discovered package."},
    RuleDescription{"I-004", E, "A file unit names a file that does not exist."},
    RuleDescription{"I-005", E, "A symbol unit does not resolve to a symbol."},
    RuleDescription{"I-006", E, "A section unit is not found in its file."},
    RuleDescription{"I-007", E, "A directory unit does not name a directory."},
    RuleDescription{"I-008", E, "A module unit does not resolve."},
    RuleDescription{"L-001", W, "A live spec declares no ownership edge: it claims no territory."},
    RuleDescription{"L-002", W, "A spec has no domain while [domains] allowed lists some."},
    RuleDescription{"L-003", W, "A spec has no kind while [kind] allowed lists some."},
    RuleDescription{"L-004", W, "A spec references a spec id that was not compiled."},
    RuleDescription{"L-005", I, "A spec has no section headings in its body."},
    RuleDescription{"L-006", E, "A spec claims a path inside the ungoverned state directory."},
    RuleDescription{"L-007", E,
                    "A depends_on entry does not name a lower ordinal than the spec's own."},
    RuleDescription{"L-008", W,
                    "A claimed file is in no content hash, so its edits stale no shard."},
    RuleDescription{"L-009", I,
                    "A heading's anchor looks like a defects entry but is not the defects anchor."},
    RuleDescription{"L-010", W,
                    "A hashed-input or slice glob ends in /** and so matches directories only."},
    RuleDescription{
        "L-011", E,
        "A spec is implementation: complete while one of its claimed units is planned."},
    RuleDescription{"L-012", W, "A unit marked planned already resolves in the committed index."},
    RuleDescription{"L-013", W, "A spec's title heading names another ordinal than its id."},
    RuleDescription{"L-014", W, "A spec declares a conflict whose resolution is unresolved."},
    RuleDescription{"L-015", W, "A declared move's target path does not exist."},
    RuleDescription{"L-016", W, "A declared removal's source path still exists."},
    RuleDescription{"L-017", W, "An amends_sections entry names no section of the amended specs."},
    RuleDescription{"L-018", W, "A unit is established by more than one live spec."},
    RuleDescription{
        "R-001", E,
        "A verification command runs verify on a spec whose verification is already running."},
    RuleDescription{"S-001", E, "A mutable or shared path of a scope is owned by no spec."},
    RuleDescription{"S-002", E,
                    "A mutable path of a scope is owned by a spec other than the scope's own."},
    RuleDescription{
        "S-003", E,
        "A shared path of a scope is owned by other specs than the ones its with names."},
    RuleDescription{"V-001", E, "A spec's directory name differs from its id."},
    RuleDescription{"V-002", E, "A spec's frontmatter does not parse."},
    RuleDescription{"V-003", E, "Two specs share one id."},
    RuleDescription{"V-004", E, "Two spec ids share one numeric prefix."},
    RuleDescription{"V-005", E, "A spec's domain is not among [domains] allowed."},
    RuleDescription{"V-006", E, "A spec's kind is not among [kind] allowed."},
    RuleDescription{"V-007", E,
                    "A spec declares more undeclared extra frontmatter keys than allowed."},
    RuleDescription{"V-008", E, "A superseded status and superseded_by disagree."},
    RuleDescription{"V-009", E, "A retired spec gives no retirement rationale."},
    RuleDescription{"V-010", W, "A depends_on entry names no compiled spec."},
    RuleDescription{"V-011", E, "A constrains item names neither a unit nor target specs."},
    RuleDescription{"V-012", E, "A spec id does not have the shape NNN-words."},
    RuleDescription{"V-013", E,
                    "A declared extra frontmatter key holds a value of the wrong kind."},
    RuleDescription{"V-014", E, "The depends_on edges of the corpus form a cycle."},
    RuleDescription{"V-015", E, "A unit is planned by more than one spec."},
    RuleDescription{"V-016", E, "A planned unit is already owned by another spec."},
    RuleDescription{"V-017", E, "A spec extends a unit that is only planned."},
    RuleDescription{"V-018", E, "An amends_verification entry is not among the spec's amends."},
    RuleDescription{"V-019", E, "Two specs replace the verification block of the same spec."},
    RuleDescription{"V-020", E, "The replacements of verification blocks form a cycle."},
    RuleDescription{"V-021", E, "An obligation id is malformed or repeated."},
    RuleDescription{"V-022", E, "An obligation's anchor names no heading, or more than one."},
    RuleDescription{"V-023", E, "An obligation's inputs do not fit its kind."},
    RuleDescription{"V-024", E, "An obligation has empty text."},
    RuleDescription{"V-025", E, "An impact or conflict names no qualified obligation reference."},
    RuleDescription{"V-026", E, "An impact's successor does not fit its nature."},
    RuleDescription{"V-027", E, "A conflict has an empty reason."},
    RuleDescription{"V-028", E, "An impact or conflict target names no known spec."},
    RuleDescription{"V-029", E, "An impact or conflict target names no obligation of its spec."},
    RuleDescription{"V-030", E, "A spec names one target twice in its impacts or conflicts."},
    RuleDescription{"V-031", E, "A conflict's settled_by does not fit its resolution."},
    RuleDescription{"V-032", E, "An interface reference names a malformed corpus."},
    RuleDescription{"V-033", E, "An interface reference names a malformed or short spec id."},
    RuleDescription{"V-034", E, "An interface reference's digest is malformed."},
    RuleDescription{"V-035", E, "An interface reference's section digest is malformed."},
    RuleDescription{"V-036", E, "An interface reference's obtained date is malformed."},
    RuleDescription{"V-037", E, "An interface reference pins one anchor twice."},
    RuleDescription{"V-038", E, "A spec declares two interface references to one corpus and spec."},
    RuleDescription{"V-039", E, "A spec's intent has an empty goal or non-goal."},
    RuleDescription{"V-040", E, "A declared move is malformed for its kind."},
    RuleDescription{"V-041", W, "A removal's answered_by names no existing spec."},
    RuleDescription{"V-042", E, "A relocation's receiving section is missing or ambiguous."},
    RuleDescription{"V-043", E, "A relocation's source names no other existing spec."},
    RuleDescription{"V-044", E, "A traceability declaration is malformed."},
    RuleDescription{"V-045", E, "A traceability source is withdrawn or does not resolve."},
    RuleDescription{"V-046", E, "A relation is repeated under another id."},
    RuleDescription{"W-001", W, "An owning claim of a spec in flight does not resolve yet."},
    RuleDescription{"W-002", W, "A claim without ownership does not resolve."},
};

static_assert(std::is_sorted(kRules.begin(), kRules.end(),
                             [](const RuleDescription& a, const RuleDescription& b) {
                               return a.code < b.code;
                             }));

}  // namespace

std::optional<RuleDescription> describe_rule(std::string_view code) {
  auto found = std::lower_bound(
      kRules.begin(), kRules.end(), code,
      [](const RuleDescription& rule, std::string_view c) { return rule.code < c; });
  if (found == kRules.end() || found->code != code) return std::nullopt;
  return *found;
}

}  // namespace brackwell::report
