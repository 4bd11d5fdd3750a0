/*
 * Judges what each declared trace relation resolves to and reports the results as data, JSON or
 * text. query_traceability turns the filters into full ids, has the links checked, then passes
 * each remaining declaration to judge_declaration, which sends its target to the registry, the
 * index or the probe. A relation that does not resolve is an ordinary judgement with a detail; an
 * error result ends the whole query. The judged relations are sorted and counted last, and both
 * output functions read only that finished report.
 */
#include "core/queries/traceability.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/decl/trace_identity.h"
#include "core/spec/obligation_ref.h"
#include "core/spec/spec_ref_match.h"
#include "core/workspace/link_guard.h"

namespace brackwell {
namespace {

constexpr std::string_view kNoIndex = "no fresh committed codebase index is available";

TraceJudgement judged(TraceState state, std::string detail) {
  return {state, std::move(detail)};
}

TraceJudgement resolved() {
  return {TraceState::Resolved, std::nullopt};
}

// The obligation an exact reference names, or none when the reference is
// not qualified or names nothing.
const Obligation* find_exact_obligation(const RegistryDocument& registry,
                                        std::string_view reference) {
  std::optional<ObligationRef> ref = parse_obligation_ref(reference);
  if (!ref) return nullptr;
  // The spec part is looked up as written, with no ordinal step, unlike the --obligation filter,
  // which goes through resolve_spec_ordinal first.
  const SpecRecord* record = find_sorted_record(registry.specs, ref->spec);
  if (!record) return nullptr;
  for (const Obligation& obligation : record->obligations)
    if (obligation.id == ref->obligation) return &obligation;
  return nullptr;
}

// Tells whether the record lists this planned unit under establishes or extends; its other claim
// lists are not searched. An extends item without a unit is passed over.
bool claims_as_planned(const SpecRecord& record, const UnitRef& unit) {
  if (!unit.planned) return false;
  if (std::find(record.establishes.begin(), record.establishes.end(), unit) !=
      record.establishes.end())
    return true;
  return std::any_of(record.extends.begin(), record.extends.end(),
                     [&](const ExtendItem& item) { return item.unit && *item.unit == unit; });
}

TraceJudgement judge_invariant(const RegistryDocument& registry, const InvariantTarget& target) {
  const Obligation* found = find_exact_obligation(registry, target.obligation);
  if (!found)
    return judged(TraceState::Unresolved,
                  fmt::format("invariant '{}' does not resolve", target.obligation));
  // Withdrawal is tested before the kind, so a withdrawn obligation that is no invariant still
  // reads as Withdrawn.
  if (found->withdrawn)
    return judged(TraceState::Withdrawn,
                  fmt::format("invariant '{}' is withdrawn", target.obligation));
  if (found->kind == ObligationKind::Invariant) return resolved();
  return judged(TraceState::Unresolved,
                fmt::format("'{}' resolves to a {} obligation, not an invariant", target.obligation,
                            name_of(found->kind)));
}

// Needs target.corpus to be set, since it is dereferenced without a test; judge_declaration calls
// this only when it is. The judgement rests on the declaring spec's own interface references: one
// match resolves, none is Unresolved, and two equal entries are Ambiguous.
TraceJudgement judge_cross_corpus(const SpecRecord& declaring, const InterfaceTarget& target) {
  const auto count = static_cast<size_t>(
      std::count_if(declaring.interface_references.begin(), declaring.interface_references.end(),
                    [&](const InterfaceReference& reference) {
                      return reference.corpus == *target.corpus && reference.spec == target.spec;
                    }));
  if (count == 1) return resolved();
  if (count == 0) {
    return judged(TraceState::Unresolved,
                  fmt::format("'{}' declares no interface reference to '{}' / '{}'", declaring.id,
                              *target.corpus, target.spec));
  }
  return judged(TraceState::Ambiguous,
                fmt::format("'{}' declares {} interface references to '{}' / '{}'", declaring.id,
                            count, *target.corpus, target.spec));
}

// The spec reference that a selector names, when it names one.
std::optional<std::string_view> selector_spec_reference(const ContentSelector& selector) {
  switch (selector.kind) {
    case SelectorKind::Spec:
    case SelectorKind::SpecSection:
    case SelectorKind::OwnedUnit:
      return selector.spec;
    case SelectorKind::Obligation:
      // An obligation that does not parse names no spec, so the ambiguity check is skipped and the
      // probe gets to answer for the selector.
      if (std::optional<ObligationRef> ref = parse_obligation_ref(selector.obligation))
        return ref->spec;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Borrowed inputs shared by the judging functions, valid for one query_traceability call. A null
// index means that no fresh one is available.
struct QueryContext {
  const RegistryDocument& registry;
  const CodebaseIndex* index;
  const SelectorProbe& probe;
};

Result<TraceJudgement> resolve_selector_target(const QueryContext& context,
                                               const ContentSelector& selector) {
  const bool symbolic =
      selector.kind == SelectorKind::Symbol || selector.kind == SelectorKind::Module;
  // These three kinds need the index. The test comes before the spec match, so without an index an
  // owned unit is Unknown even if its spec reference is ambiguous.
  if ((symbolic || selector.kind == SelectorKind::OwnedUnit) && !context.index)
    return judged(TraceState::Unknown, std::string(kNoIndex));
  if (std::optional<std::string_view> reference = selector_spec_reference(selector)) {
    SpecRefMatch match = match_spec_ref(*reference, context.registry.specs);
    // Only ambiguity is settled here. A reference that matches no spec goes on to the probe, whose
    // answer decides the state.
    if (const auto* ambiguous = std::get_if<SpecRefAmbiguous>(&match)) {
      return judged(TraceState::Ambiguous,
                    fmt::format("spec '{}' names {} specs ({})", *reference, ambiguous->ids.size(),
                                fmt::join(ambiguous->ids, ", ")));
    }
  }
  auto answer = context.probe(selector);
  if (!answer) {
    const CommandError& error = answer.error();
    // A refusal means Ambiguous for symbols and modules only. A usage error becomes Unresolved for
    // every kind of selector, and whatever is left, including a refusal for another kind, is
    // passed up and ends the query.
    if (error.kind() == ErrorKind::Refused && symbolic)
      return judged(TraceState::Ambiguous, error.message());
    if (error.kind() == ErrorKind::Usage) return judged(TraceState::Unresolved, error.message());
    return fail(std::move(answer.error()));
  }
  if (!*answer) return resolved();
  switch ((*answer)->reason) {
    case ContentOmissionReason::MissingContent:
      return judged(TraceState::Unresolved, std::move((*answer)->message));
    // An item over the byte budget is too large to serve, but it was found, so the relation counts
    // as resolved.
    case ContentOmissionReason::ItemExceedsByteBudget:
      return resolved();
    default:
      return judged(TraceState::Unsupported, std::move((*answer)->message));
  }
}

Result<TraceJudgement> judge_declaration(const QueryContext& context, const SpecRecord& declaring,
                                         const TraceDeclaration& declaration) {
  // Withdrawal wins over every other state: first the relation's own, then that of its source. The
  // target is looked at only when both are still in force.
  if (declaration.withdrawn) return judged(TraceState::Withdrawn, "the relation is withdrawn");
  const Obligation* source = find_exact_obligation(context.registry, declaration.obligation);
  if (!source) {
    return judged(TraceState::Unresolved,
                  fmt::format("source '{}' does not resolve", declaration.obligation));
  }
  if (source->withdrawn)
    return judged(TraceState::Withdrawn,
                  fmt::format("source '{}' is withdrawn", declaration.obligation));
  const TraceTarget& target = declaration.target;
  switch (target.kind()) {
    case TraceTargetKind::Unit: {
      const auto& unit = std::get<UnitTarget>(target.value);
      return resolve_unit_claim(context.registry, context.index, unit.spec, unit.unit);
    }
    case TraceTargetKind::Test: {
      // A test target carries just a selector id, so it is wrapped in a Test selector. That kind
      // needs no index and names no spec, and thus goes straight to the probe.
      ContentSelector test;
      test.kind = SelectorKind::Test;
      test.id = std::get<TestTarget>(target.value).selector;
      return resolve_selector_target(context, test);
    }
    case TraceTargetKind::Invariant:
      return judge_invariant(context.registry, std::get<InvariantTarget>(target.value));
    case TraceTargetKind::Documentation:
      return resolve_selector_target(context, std::get<DocumentationTarget>(target.value).selector);
    case TraceTargetKind::Interface: {
      const auto& interface = std::get<InterfaceTarget>(target.value);
      // Exactly one of unit and corpus has to be set. A unit alone is judged like a unit target, a
      // corpus alone against the declaring spec's references, and both or neither gives Unknown.
      if (interface.unit && !interface.corpus)
        return resolve_unit_claim(context.registry, context.index, interface.spec, *interface.unit);
      if (interface.corpus && !interface.unit) return judge_cross_corpus(declaring, interface);
      return judged(TraceState::Unknown, "the interface names neither or both of its forms");
    }
  }
  // Every case above returns, so this is reached only by a kind without a case. It fails the query
  // rather than inventing a state.
  return fail(CommandError::internal("unknown trace target kind"));
}

}  // namespace

std::string_view trace_state_name(TraceState state) {
  // Indexed by the enum's value, so the names must stay in the order of TraceState: Ambiguous has
  // the value 2 and picks the third name. The state must be below kTraceStateCount, as there is no
  // range check.
  static constexpr std::string_view kNames[kTraceStateCount] = {
      "resolved", "unresolved", "ambiguous", "unsupported", "unknown", "withdrawn"};
  return kNames[static_cast<size_t>(state)];
}

Result<TraceState> parse_trace_state(std::string_view word) {
  // Searches through trace_state_name, so parsing accepts exactly the words that the reports
  // print. The comparison is case-sensitive.
  for (size_t i = 0; i < kTraceStateCount; ++i) {
    auto state = static_cast<TraceState>(i);
    if (trace_state_name(state) == word) return state;
  }
  return fail(CommandError::usage(fmt::format(
      "--state '{}' is not one of resolved, unresolved, ambiguous, unsupported, unknown, withdrawn",
      word)));
}

Result<std::string> resolve_spec_ordinal(std::string_view reference,
                                         const RegistryDocument& registry) {
  SpecRefMatch match = match_spec_ref(reference, registry.specs);
  if (auto* resolved = std::get_if<SpecRefResolved>(&match)) return std::move(resolved->id);
  if (std::holds_alternative<SpecRefAmbiguous>(match))
    return fail(CommandError::refused(unresolved_spec_ref_message(reference, match)));
  return fail(CommandError::not_found(fmt::format("no spec '{}' in the registry", reference)));
}

TraceJudgement resolve_unit_claim(const RegistryDocument& registry, const CodebaseIndex* index,
                                  std::string_view spec_id, const UnitRef& unit) {
  // The spec is looked up before the index is tested, so an id missing from the registry is
  // Unresolved even when there is no index.
  const SpecRecord* record = find_sorted_record(registry.specs, spec_id);
  if (!record)
    return judged(TraceState::Unresolved, fmt::format("no spec '{}' in the registry", spec_id));
  if (!index) return judged(TraceState::Unknown, std::string(kNoIndex));
  bool claimed = false;
  // One pointer per different non-empty location list, compared by content, not by address. Two
  // mappings that both bind list A leave one entry and resolve; lists A, A and B leave two and are
  // Ambiguous. The pointers lead into the index and are used only within this call.
  std::vector<const std::vector<ResolvedLocation>*> distinct;
  for (const TraceMapping& mapping : index->traceability.mappings) {
    if (mapping.spec_id != spec_id) continue;
    for (const ResolvedUnit& resolved_unit : mapping.resolved_units) {
      // An entry without ownership is no claim, even if its unit matches.
      if (!resolved_unit.ownership || !(resolved_unit.unit == unit)) continue;
      // Set before the empty-list test, so a unit that is claimed but bound to no location gets a
      // different detail from one that is not claimed at all.
      claimed = true;
      const auto& locations = resolved_unit.locations;
      if (locations.empty()) continue;
      if (std::none_of(distinct.begin(), distinct.end(),
                       [&](const auto* seen) { return *seen == locations; }))
        distinct.push_back(&locations);
    }
  }
  if (!claimed)
    return judged(TraceState::Unresolved, fmt::format("'{}' does not claim this unit", spec_id));
  if (distinct.size() == 1) return resolved();
  if (distinct.size() > 1) {
    return judged(
        TraceState::Ambiguous,
        fmt::format("the claimed unit binds {} distinct indexed targets", distinct.size()));
  }
  // The state is Unresolved either way; only the detail tells a unit that is still planned from
  // one that the index should have bound.
  if (claims_as_planned(*record, unit)) {
    return judged(TraceState::Unresolved,
                  fmt::format("'{}' claims this unit as planned; it is not present", spec_id));
  }
  return judged(TraceState::Unresolved, "the claimed unit does not resolve in the index");
}

Result<TraceabilityReport> query_traceability(const Config& config,
                                              const std::filesystem::path& root,
                                              const RegistryDocument& registry,
                                              const CodebaseIndex* index,
                                              const TraceFilters& filters,
                                              const SelectorProbe& probe, LinkWalk links) {
  // Both filters are resolved before the link walk, so a bad reference is reported without walking
  // the repository.
  std::optional<std::string> spec_filter, obligation_filter;
  if (filters.declared_by) {
    auto id = resolve_spec_ordinal(*filters.declared_by, registry);
    if (!id) return fail(std::move(id.error()));
    spec_filter = std::move(*id);
  }
  if (filters.obligation) {
    std::optional<ObligationRef> ref = parse_obligation_ref(*filters.obligation);
    if (!ref) {
      return fail(CommandError::usage(
          fmt::format("--obligation '{}' is not a qualified <spec-id>#<obligation-id> reference",
                      *filters.obligation)));
    }
    auto id = resolve_spec_ordinal(ref->spec, registry);
    if (!id) return fail(std::move(id.error()));
    // Put together again with the full id, because the loop below compares whole obligation
    // strings and an ordinal in the spec part would match none of them.
    obligation_filter = fmt::format("{}#{}", *id, ref->obligation);
  }
  if (links == LinkWalk::Walk) {
    // Done before the first declaration is judged, so a refusal comes before the probe is called.
    if (auto guarded = refuse_escaping_links(config, root); !guarded)
      return fail(std::move(guarded.error()));
  }

  const QueryContext context{registry, index, probe};
  TraceabilityReport report;
  for (const SpecRecord& record : registry.specs) {
    if (spec_filter && record.id != *spec_filter) continue;
    for (const TraceDeclaration& declaration : record.traceability) {
      // The spec and obligation filters run before judging, so a declaration they drop costs no
      // probe and cannot fail the query.
      if (obligation_filter && declaration.obligation != *obligation_filter) continue;
      auto judgement = judge_declaration(context, record, declaration);
      if (!judgement) return fail(std::move(judgement.error()));
      // This filter needs the judgement, so it has to come after it. An error met while judging
      // therefore ends the query even if the relation would have been dropped here.
      if (filters.state && judgement->state != *filters.state) continue;
      auto target_identity = trace_target_identity(declaration.target, record.id);
      if (!target_identity) return fail(std::move(target_identity.error()));
      report.relations.push_back({fmt::format("{}#trace:{}", record.id, declaration.id), record.id,
                                  declaration, std::move(*target_identity), std::move(*judgement)});
    }
  }
  // The state and target identity matter only when one spec declares the same relation id more
  // than once. Relations equal in all four keys keep registry order.
  std::stable_sort(
      report.relations.begin(), report.relations.end(),
      [](const TracedRelation& a, const TracedRelation& b) {
        return std::tie(a.declared_by, a.declaration.id, a.judgement.state, a.target_identity) <
               std::tie(b.declared_by, b.declaration.id, b.judgement.state, b.target_identity);
      });
  // Counted from the kept relations, so the summary reflects the filters: with a state filter, the
  // other states stay at zero.
  for (const TracedRelation& relation : report.relations)
    ++report.summary[static_cast<size_t>(relation.judgement.state)];
  return report;
}

Json traceability_report_json(const TraceabilityReport& report) {
  Json relations = Json::array();
  for (const TracedRelation& relation : report.relations) {
    Json out = Json::object();
    out["declaredBy"] = relation.declared_by;
    // Left out for a resolved relation, which has no detail; the other members are always written.
    if (relation.judgement.detail) out["detail"] = *relation.judgement.detail;
    out["id"] = relation.declaration.id;
    out["identity"] = relation.identity;
    out["obligation"] = relation.declaration.obligation;
    out["relation"] = name_of(relation.declaration.relation);
    out["state"] = trace_state_name(relation.judgement.state);
    out["target"] = write_trace_target(relation.declaration.target);
    out["targetIdentity"] = relation.target_identity;
    out["withdrawn"] = relation.declaration.withdrawn;
    relations.push_back(std::move(out));
  }
  Json summary = Json::object();
  // Every state gets a member, also when its count is zero, so a reader can rely on all of them.
  for (size_t i = 0; i < kTraceStateCount; ++i)
    summary[std::string(trace_state_name(static_cast<TraceState>(i)))] = report.summary[i];
  return Json{{"traceabilityVersion", kTraceabilityVersion},
              {"relations", std::move(relations)},
              {"summary", std::move(summary)}};
}

std::vector<std::string> render_traceability(const TraceabilityReport& report) {
  if (report.relations.empty()) return {"(no declarations)"};
  std::vector<std::string> lines;
  lines.reserve(report.relations.size());
  for (const TracedRelation& relation : report.relations) {
    // The width of 11 is the length of "unsupported", the longest state name, so the identities
    // line up.
    std::string line =
        fmt::format("{:<11}  {}  {} {} -> {}", trace_state_name(relation.judgement.state),
                    relation.identity, relation.declaration.obligation,
                    name_of(relation.declaration.relation), relation.target_identity);
    if (relation.judgement.detail) line += fmt::format("  ({})", *relation.judgement.detail);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace brackwell
