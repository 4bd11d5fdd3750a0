#include "core/compile/spec_references.h"

#include <type_traits>
#include <variant>

namespace brackwell {
namespace {

constexpr SpecRefSite kRelation{SpecRefShape::Spec, true, true};
constexpr SpecRefSite kObligationRelation{SpecRefShape::Obligation, true, true};
constexpr SpecRefSite kResolved{SpecRefShape::Spec, true, false};
constexpr SpecRefSite kResolvedObligation{SpecRefShape::Obligation, true, false};
// Kept as the author wrote it, by the compiler as by everyone else.
constexpr SpecRefSite kWrittenRelation{SpecRefShape::Spec, false, true};

void visit_trace_target(TraceTarget& target, const SpecRefVisit& visit) {
  std::visit(
      [&](auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, UnitTarget>) {
          visit(t.spec, kResolved);
        } else if constexpr (std::is_same_v<T, InvariantTarget>) {
          visit(t.obligation, kResolvedObligation);
        } else if constexpr (std::is_same_v<T, DocumentationTarget>) {
          ContentSelector& selector = t.selector;
          switch (selector.kind) {
            case SelectorKind::Spec:
            case SelectorKind::SpecSection:
            case SelectorKind::OwnedUnit:
              visit(selector.spec, kResolved);
              break;
            case SelectorKind::Obligation:
              visit(selector.obligation, kResolvedObligation);
              break;
            default:
              break;
          }
        } else if constexpr (std::is_same_v<T, InterfaceTarget>) {
          // The cross-corpus form names a spec of another corpus.
          if (t.unit) visit(t.spec, kResolved);
        }
      },
      target.value);
}

}  // namespace

void for_each_spec_reference(Frontmatter& fm, const SpecRefVisit& visit) {
  for (std::string& entry : fm.depends_on) visit(entry, kRelation);
  for (ExtendItem& item : fm.extends) visit(item.spec, kWrittenRelation);
  for (RefineItem& item : fm.refines)
    for (std::string& spec : item.refines_specs) visit(spec, kWrittenRelation);
  for (SupersedeItem& item : fm.supersedes) {
    if (auto* plain = std::get_if<std::string>(&item.form))
      visit(*plain, kRelation);
    else
      visit(std::get<SupersedeScoped>(item.form).spec, kRelation);
  }
  for (std::string& spec : fm.amends) visit(spec, kWrittenRelation);
  for (CoAuthorityItem& item : fm.co_authority)
    for (std::string& spec : item.with_specs) visit(spec, kWrittenRelation);
  for (ConstrainItem& item : fm.constrains)
    for (std::string& spec : item.target_specs) visit(spec, kWrittenRelation);
  if (fm.superseded_by) visit(*fm.superseded_by, kRelation);
  for (std::string& spec : fm.amends_verification) visit(spec, kWrittenRelation);
  for (Impact& impact : fm.impacts) visit(impact.obligation, kObligationRelation);
  for (Conflict& conflict : fm.conflicts) {
    visit(conflict.obligation, kObligationRelation);
    if (conflict.settled_by) visit(*conflict.settled_by, kResolved);
  }
  for (MoveDeclaration& move : fm.moves)
    if (move.answered_by) visit(*move.answered_by, kResolved);
  for (Relocation& relocation : fm.relocates) visit(relocation.spec, kResolved);
  for (TraceDeclaration& declaration : fm.traceability) {
    visit(declaration.obligation, kResolvedObligation);
    visit_trace_target(declaration.target, visit);
  }
}

}  // namespace brackwell
