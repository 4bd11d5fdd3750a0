#include "core/compact/proof_blame.h"

#include <set>

#include <fmt/format.h>

#include "core/compact/frontmatter_refs.h"
#include "core/compact/spec_dir_edits.h"
#include "core/compile/spec_references.h"

namespace brackwell {

// The plan entry that most likely made a spec's finding: a removal whose spec
// it cited or answers for, else one whose ids the finding names, else a
// retire entry that edits it, else the renumbering.
std::string blame_plan_entry(const CompactPlan& plan, const IdMap& map, SpecRecord* before,
                             const Violation& finding) {
  auto describe = [](const RemoveEntry& entry) {
    return fmt::format("the plan's removal of `{}` (answered by `{}`)", entry.spec,
                       entry.answered_by);
  };
  if (before) {
    std::set<std::string, std::less<>> cited;
    for_each_spec_reference(*before, [&](std::string& reference, SpecRefSite site) {
      if (auto target =
              resolve_corpus_target(reference, site.shape == SpecRefShape::Obligation, map))
        cited.emplace(target->old_id);
    });
    for (const RemoveEntry& entry : plan.remove)
      if (cited.contains(entry.spec) || entry.answered_by == before->id) return describe(entry);
  }
  for (const RemoveEntry& entry : plan.remove) {
    auto successor = map.find(entry.answered_by);
    if (finding.message.find(entry.spec) != std::string::npos ||
        (successor != map.end() &&
         finding.message.find(successor->second.new_id) != std::string::npos))
      return describe(entry);
  }
  if (before)
    for (const RetireEntry& entry : plan.retire)
      for (const UnitAction& unit : entry.units)
        if (unit.spec == before->id)
          return fmt::format("the plan's `retire` entry for `{}`", entry.path);
  if (plan.renumber == Renumber::Contiguous) return "the plan's `renumber: contiguous`";
  return "the plan";
}

}  // namespace brackwell
