/*
 * Checks the traceability declarations of a single spec by what that spec itself says, with no
 * look at other specs. For each declaration it tests the id, the form of the source reference,
 * whether relation and target kind fit together, and then the rules of that target kind. The
 * checks don't stop at the first finding, so one declaration can add several violations to `out`.
 * Whether a well-formed source really exists is left to check_traceability_corpus.
 */
#include <string>

#include <fmt/format.h>

#include "core/compile/declaration_checks.h"
#include "core/compile/spec_id_shape.h"
#include "core/decl/trace_identity.h"
#include "core/spec/obligation_ref.h"
#include "core/support/text.h"

namespace brackwell {

namespace {

// The one target kind each relation may have. There is no default case, so a compiler that warns
// about unhandled enumerators can point out a new relation; until it has a case, it would be
// paired with Unit.
TraceTargetKind paired_target(TraceRelationKind relation) {
  switch (relation) {
    case TraceRelationKind::ImplementedBy:
      return TraceTargetKind::Unit;
    case TraceRelationKind::TestedBy:
      return TraceTargetKind::Test;
    case TraceRelationKind::EnforcedBy:
      return TraceTargetKind::Invariant;
    case TraceRelationKind::DocumentedBy:
      return TraceTargetKind::Documentation;
    case TraceRelationKind::ProducedBy:
    case TraceRelationKind::ConsumedBy:
      return TraceTargetKind::Interface;
  }
  return TraceTargetKind::Unit;
}

}  // namespace

void check_trace_declarations(const DeclaringSpec& spec,
                              const std::vector<TraceDeclaration>& declarations,
                              const std::vector<InterfaceReference>& interface_references,
                              std::vector<Violation>& out) {
  // Marks the later declarations of an id, not the first. Withdrawn declarations are not filtered
  // out here, which is what makes the reuse of a withdrawn id show up as a repeat.
  const KeyMarks repeated = repeated_relation_ids(declarations);
  for (size_t i = 0; i < declarations.size(); ++i) {
    const TraceDeclaration& declaration = declarations[i];
    const std::string& id = declaration.id;
    auto report = [&](std::string message) {
      out.push_back(traceability_violation(std::move(message), spec.spec_path));
    };
    if (!is_relation_id(id)) {
      report(
          fmt::format("traceability id '{}' is not a valid relation id "
                      "(^[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*$)",
                      id));
    } else if (repeated[i]) {
      report(
          fmt::format("traceability id '{}' is declared twice: an id names one relation, and a "
                      "withdrawn id is never reused",
                      id));
    }
    if (!parse_obligation_ref(declaration.obligation)) {
      report(
          fmt::format("traceability '{}' names source '{}', which is not a qualified obligation "
                      "reference (<spec-id>#<obligation-id>)",
                      id, declaration.obligation));
    }
    // The kind comes from the target itself, not from what the relation calls for. The switch
    // below can thus use std::get on the matching alternative even after a wrong pairing was
    // reported, and still checks the target by its own rules.
    TraceTargetKind kind = declaration.target.kind();
    if (paired_target(declaration.relation) != kind) {
      report(
          fmt::format("traceability '{}' pairs relation '{}' with a '{}' target, which §3.2 "
                      "does not allow",
                      id, name_of(declaration.relation), trace_target_kind_name(kind)));
    }
    switch (kind) {
      case TraceTargetKind::Test:
        if (is_blank(std::get<TestTarget>(declaration.target.value).selector))
          report(fmt::format("traceability '{}' names an empty test selector", id));
        break;
      case TraceTargetKind::Invariant: {
        const std::string& obligation =
            std::get<InvariantTarget>(declaration.target.value).obligation;
        if (!parse_obligation_ref(obligation)) {
          report(
              fmt::format("traceability '{}' names invariant '{}', which is not a qualified "
                          "obligation reference",
                          id, obligation));
        }
        break;
      }
      case TraceTargetKind::Documentation:
        // The documentation target takes a general content selector that can also express a test,
        // so this kind has to be ruled out by hand.
        if (std::get<DocumentationTarget>(declaration.target.value).selector.kind ==
            SelectorKind::Test) {
          report(fmt::format(
              "traceability '{}' names a test selector as documentation; a test is a 'test' "
              "target",
              id));
        }
        break;
      case TraceTargetKind::Interface: {
        const auto& interface = std::get<InterfaceTarget>(declaration.target.value);
        // Stays empty for relations other than the two interface ones. An interface target under
        // ImplementedBy, say, gets the pairing message above but no second one about its role.
        std::optional<InterfaceRole> wanted;
        if (declaration.relation == TraceRelationKind::ProducedBy) wanted = InterfaceRole::Producer;
        if (declaration.relation == TraceRelationKind::ConsumedBy) wanted = InterfaceRole::Consumer;
        if (wanted && interface.role != *wanted) {
          report(
              fmt::format("traceability '{}' is '{}' with interface role '{}': a producer is "
                          "'produced-by' and a consumer is 'consumed-by'",
                          id, name_of(declaration.relation), interface_role_name(interface.role)));
        }
        // Equal means both forms are set or neither is. Past this test exactly one is present, so
        // the next branch handles the cross-corpus form and a local unit needs no more checks
        // here.
        if (interface.unit.has_value() == interface.corpus.has_value()) {
          report(
              fmt::format("traceability '{}' names an interface with {} of its local (`unit`) "
                          "and cross-corpus (`corpus`) forms; exactly one is required",
                          id, interface.unit ? "both" : "neither"));
        } else if (interface.corpus) {
          // Corpus and spec must both match, and exactly one reference may do so. No match leaves
          // the interface undeclared, and two equal references are ambiguous: both cases are
          // reported, with 0 or 2 in the message.
          size_t count = 0;
          for (const InterfaceReference& reference : interface_references)
            if (reference.corpus == *interface.corpus && reference.spec == interface.spec) ++count;
          if (count != 1) {
            report(
                fmt::format("traceability '{}' names interface '{}' / '{}', which matches {} of "
                            "this spec's interface_references; exactly one is required",
                            id, *interface.corpus, interface.spec, count));
          }
        }
        break;
      }
      // The pairing test above is all that a unit target gets here.
      case TraceTargetKind::Unit:
        break;
    }
  }
}

}  // namespace brackwell
