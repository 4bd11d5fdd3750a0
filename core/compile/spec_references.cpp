/*
 * Hands a visitor a mutable reference to the strings that name a spec or an obligation, so that it
 * can read them or rewrite ids in place. The walk itself neither parses nor changes them. Both
 * public overloads run through one template, so a frontmatter and a compiled record are walked
 * over the same members in the same order. The small constexpr helpers build the site passed with
 * each string; picking one of them at a call decides its shape and flags.
 */
#include "core/compile/spec_references.h"

#include <type_traits>
#include <variant>

namespace brackwell {
namespace {

// The two flags are positional in these helpers: `resolved` first, then `relation`.
constexpr SpecRefSite relation(std::string_view key) {
  return {SpecRefShape::Spec, true, true, key};
}
constexpr SpecRefSite obligation_relation(std::string_view key) {
  return {SpecRefShape::Obligation, true, true, key};
}
constexpr SpecRefSite resolved(std::string_view key) {
  return {SpecRefShape::Spec, true, false, key};
}
constexpr SpecRefSite resolved_obligation(std::string_view key) {
  return {SpecRefShape::Obligation, true, false, key};
}
// Kept as the author wrote it, by the compiler as by everyone else.
constexpr SpecRefSite written_relation(std::string_view key) {
  return {SpecRefShape::Spec, false, true, key};
}
constexpr SpecRefSite kTrace = resolved("traceability");
constexpr SpecRefSite kTraceObligation = resolved_obligation("traceability");

// Targets are told apart by type, and one without an arm here is passed over in silence, as is a
// selector kind that falls to the default. A new kind that names a spec needs its own arm, or
// visitors will miss it.
void visit_trace_target(TraceTarget& target, const SpecRefVisit& visit) {
  std::visit(
      [&](auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, UnitTarget>) {
          visit(t.spec, kTrace);
        } else if constexpr (std::is_same_v<T, InvariantTarget>) {
          visit(t.obligation, kTraceObligation);
        } else if constexpr (std::is_same_v<T, DocumentationTarget>) {
          ContentSelector& selector = t.selector;
          switch (selector.kind) {
            case SelectorKind::Spec:
            case SelectorKind::SpecSection:
            case SelectorKind::OwnedUnit:
              visit(selector.spec, kTrace);
              break;
            case SelectorKind::Obligation:
              visit(selector.obligation, kTraceObligation);
              break;
            default:
              break;
          }
        } else if constexpr (std::is_same_v<T, InterfaceTarget>) {
          // The cross-corpus form names a spec of another corpus.
          if (t.unit) visit(t.spec, kTrace);
        }
      },
      target.value);
}

// Members is Frontmatter or SpecRecord, so both must keep these member names with matching item
// types. A member added to them that names a spec has to be added here as well.
template <typename Members>
void visit_members(Members& fm, const SpecRefVisit& visit) {
  for (std::string& entry : fm.depends_on) visit(entry, relation("depends_on"));
  for (ExtendItem& item : fm.extends) visit(item.spec, written_relation("extends"));
  for (RefineItem& item : fm.refines)
    for (std::string& spec : item.refines_specs) visit(spec, written_relation("refines"));
  for (SupersedeItem& item : fm.supersedes) {
    // An entry is either a bare id or a scoped form. The other branch relies on there being just
    // these two: std::get throws on a further alternative.
    if (auto* plain = std::get_if<std::string>(&item.form))
      visit(*plain, relation("supersedes"));
    else
      visit(std::get<SupersedeScoped>(item.form).spec, relation("supersedes"));
  }
  for (std::string& spec : fm.amends) visit(spec, written_relation("amends"));
  for (CoAuthorityItem& item : fm.co_authority)
    for (std::string& spec : item.with_specs) visit(spec, written_relation("co_authority"));
  for (ConstrainItem& item : fm.constrains)
    for (std::string& spec : item.target_specs) visit(spec, written_relation("constrains"));
  if (fm.superseded_by) visit(*fm.superseded_by, relation("superseded_by"));
  for (std::string& spec : fm.amends_verification)
    visit(spec, written_relation("amends_verification"));
  for (Impact& impact : fm.impacts) visit(impact.obligation, obligation_relation("impacts"));
  for (Conflict& conflict : fm.conflicts) {
    visit(conflict.obligation, obligation_relation("conflicts"));
    // Shares the key "conflicts" with the obligation above but differs in shape and is no
    // relation, so a visitor can't go by the key alone.
    if (conflict.settled_by) visit(*conflict.settled_by, resolved("conflicts"));
  }
  for (MoveDeclaration& move : fm.moves)
    if (move.answered_by) visit(*move.answered_by, resolved("moves"));
  for (Relocation& relocation : fm.relocates) visit(relocation.spec, resolved("relocates"));
  for (TraceDeclaration& declaration : fm.traceability) {
    visit(declaration.obligation, kTraceObligation);
    visit_trace_target(declaration.target, visit);
  }
}

}  // namespace

void for_each_spec_reference(Frontmatter& fm, const SpecRefVisit& visit) {
  visit_members(fm, visit);
}

void for_each_spec_reference(SpecRecord& record, const SpecRefVisit& visit) {
  visit_members(record, visit);
}

}  // namespace brackwell
