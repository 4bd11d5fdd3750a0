/*
 * Looks up the source obligations of traceability declarations across the given records, and finds
 * relations that one spec declares more than once. A first pass maps spec ids to their
 * obligations; a second takes the records in turn and appends violations to `out` under the path
 * of the declaring spec. What does not parse, or has no target identity, is passed over here
 * without a report.
 */
#include "core/compile/trace_checks.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "core/decl/trace_identity.h"
#include "core/spec/obligation_ref.h"
#include "core/support/repeated_keys.h"

namespace brackwell {

void check_traceability_corpus(const std::vector<SpecRecord>& records,
                               std::vector<Violation>& out) {
  // Keys and values point into `records`, which must therefore stay unchanged during the call.
  // Should two records share an id, the later one's obligations are used.
  std::map<std::string_view, const std::vector<Obligation>*> obligations;
  for (const SpecRecord& record : records)
    obligations.insert_or_assign(record.id, &record.obligations);

  auto report = [&](const SpecRecord& record, std::string_view code, std::string message) {
    out.push_back({std::string(code), Severity::Error, std::move(message), record.spec_path, {}});
  };
  for (const SpecRecord& record : records) {
    // A declaration can repeat another only under the same source and
    // relation, so only those pairs that occur twice need the target's
    // identity, which is dear to build.
    const std::vector<TraceDeclaration>& declarations = record.traceability;
    const KeyMarks paired =
        shared_keys(declarations.size(),
                    [&](size_t i) -> std::optional<std::pair<std::string_view, TraceRelationKind>> {
                      return std::pair<std::string_view, TraceRelationKind>(
                          declarations[i].obligation, declarations[i].relation);
                    });
    // Starts empty for each record, so the same relation declared by two different specs is no
    // repeat.
    std::set<std::tuple<std::string_view, TraceRelationKind, std::string>> seen;
    for (size_t i = 0; i < declarations.size(); ++i) {
      const TraceDeclaration& declaration = declarations[i];
      // A malformed source gets no V-045; check_trace_declarations reports its form.
      if (std::optional<ObligationRef> ref = parse_obligation_ref(declaration.obligation)) {
        const Obligation* found = nullptr;
        auto spec = obligations.find(ref->spec);
        if (spec != obligations.end()) {
          for (const Obligation& obligation : *spec->second) {
            if (obligation.id == ref->obligation) {
              found = &obligation;
              break;
            }
          }
        }
        // A withdrawn declaration may point at a withdrawn obligation, but the obligation must
        // still exist: withdrawing the declaration does not excuse a source that finds nothing.
        if (!found) {
          report(record, "V-045",
                 fmt::format("traceability '{}' source '{}' does not resolve to one obligation in "
                             "this corpus",
                             declaration.id, declaration.obligation));
        } else if (found->withdrawn && !declaration.withdrawn) {
          report(record, "V-045",
                 fmt::format("traceability '{}' source '{}' is withdrawn; withdraw the relation "
                             "too",
                             declaration.id, declaration.obligation));
        }
      }
      if (!paired[i]) continue;
      Result<std::string> identity = trace_target_identity(declaration.target, record.id);
      if (!identity) continue;
      auto key = std::make_tuple(std::string_view(declaration.obligation), declaration.relation,
                                 *identity);
      // The first declaration of a triple is stored and each later one reported. If T-1, T-2 and
      // T-3 share source, relation and target, T-1 passes and the other two get a V-046 each.
      // Withdrawn declarations are compared like the rest.
      if (seen.contains(key)) {
        report(record, "V-046",
               fmt::format("traceability '{}' repeats ('{}', '{}', '{}'), which spec '{}' already "
                           "declares under another id",
                           declaration.id, declaration.obligation, name_of(declaration.relation),
                           *identity, record.id));
      } else {
        seen.insert(std::move(key));
      }
    }
  }
}

}  // namespace brackwell
