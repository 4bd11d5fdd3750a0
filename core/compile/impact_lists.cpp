/*
 * Checks the references that specs make to other specs and their obligations: impacts, conflicts,
 * answered moves and relocated sections. Each corpus-wide check first gathers the ids of all
 * records and only then walks them, so a reference to a spec that comes later resolves too.
 * Impacts and conflicts share check_impact_targets, which looks up both the spec and the
 * obligation, while moves and relocations need only the spec to exist. Violations are appended to
 * out in record order.
 */
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"
#include "core/spec/obligation_ref.h"

namespace brackwell {

namespace {

Violation corpus_error(std::string_view code, std::string message, std::string_view path) {
  return {std::string(code), Severity::Error, std::move(message), std::string(path), {}};
}

}  // namespace

// The map borrows obligation lists from records, which must outlive it. Of several records with
// one id the last supplies the obligations.
ObligationsById collect_obligations_by_id(const std::vector<SpecRecord>& records) {
  ObligationsById out;
  for (const SpecRecord& record : records) out.insert_or_assign(record.id, &record.obligations);
  return out;
}

void check_impact_targets(std::string_view target, const SpecRecord& declaring,
                          const ObligationsById& obligations, std::string_view label,
                          std::vector<Violation>& out, std::string_view path) {
  std::optional<ObligationRef> ref = parse_obligation_ref(target);
  // A target that does not parse as an obligation reference gets no violation here.
  if (!ref) return;
  // Tested before the lookup, so a spec naming itself gets V-029 even when it declares no such
  // obligation.
  if (ref->spec == declaring.id) {
    out.push_back(corpus_error(
        "V-029",
        fmt::format("spec '{}' {} '{}' names an obligation of the declaring spec itself: "
                    "withdrawal and supersession inside one spec are what the tombstone is for",
                    declaring.id, label, target),
        path));
    return;
  }
  auto spec = obligations.find(ref->spec);
  if (spec == obligations.end()) {
    out.push_back(corpus_error("V-028",
                               fmt::format("spec '{}' {} '{}' does not resolve: no spec '{}'",
                                           declaring.id, label, target, ref->spec),
                               path));
    return;
  }
  // The spec exists, so only the obligation can be missing; a match ends the check without a
  // violation.
  for (const Obligation& obligation : *spec->second)
    if (obligation.id == ref->obligation) return;
  out.push_back(corpus_error(
      "V-028",
      fmt::format("spec '{}' {} '{}' does not resolve: '{}' declares no obligation '{}'",
                  declaring.id, label, target, ref->spec, ref->obligation),
      path));
}

void check_impact_lists(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  const ObligationsById obligations = collect_obligations_by_id(records);
  for (const SpecRecord& record : records) {
    // One set per list and per record: naming an obligation once in impacts and once in conflicts
    // is no repeat.
    std::set<std::string_view> impacts;
    std::set<std::string_view> conflicts;
    for (const Impact& impact : record.impacts) {
      check_impact_targets(impact.obligation, record, obligations, "impact", out, record.spec_path);
      // insert reports false from the second mention on, so three mentions give two V-030. Repeats
      // are still resolved above, and an unresolved target is reported each time.
      if (!impacts.insert(impact.obligation).second) {
        out.push_back(corpus_error(
            "V-030",
            fmt::format("spec '{}' names '{}' twice in impacts", record.id, impact.obligation),
            record.spec_path));
      }
    }
    for (const Conflict& conflict : record.conflicts) {
      check_impact_targets(conflict.obligation, record, obligations, "conflict", out,
                           record.spec_path);
      if (!conflicts.insert(conflict.obligation).second) {
        out.push_back(corpus_error(
            "V-030",
            fmt::format("spec '{}' names '{}' twice in conflicts", record.id, conflict.obligation),
            record.spec_path));
      }
      // A pending conflict must name a settled_by that exists, and one with another resolution
      // must name none; each conflict gets at most one V-031.
      if (conflict.resolution == ConflictResolution::Pending) {
        if (!conflict.settled_by) {
          out.push_back(corpus_error(
              "V-031",
              fmt::format("spec '{}' conflict on '{}' is resolution 'pending' and names no "
                          "settled_by",
                          record.id, conflict.obligation),
              record.spec_path));
        } else if (!obligations.contains(*conflict.settled_by)) {
          // Every record has a key in obligations, even one that declares none, so the map doubles
          // as the set of known ids.
          out.push_back(corpus_error(
              "V-031",
              fmt::format("spec '{}' conflict on '{}' names settled_by '{}', which does not "
                          "resolve to an existing spec",
                          record.id, conflict.obligation, *conflict.settled_by),
              record.spec_path));
        }
      } else if (conflict.settled_by) {
        out.push_back(corpus_error(
            "V-031",
            fmt::format("spec '{}' conflict on '{}' names settled_by '{}', and only a 'pending' "
                        "conflict may",
                        record.id, conflict.obligation, *conflict.settled_by),
            record.spec_path));
      }
    }
  }
}

void check_move_answers(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  std::set<std::string_view> known;
  for (const SpecRecord& record : records) known.insert(record.id);
  for (const SpecRecord& record : records) {
    for (const MoveDeclaration& move : record.moves) {
      // answered_by is optional; when it is given and unknown, the move gets a warning and not an
      // error.
      if (!move.answered_by || known.contains(*move.answered_by)) continue;
      out.push_back({"V-041",
                     Severity::Warning,
                     fmt::format("spec '{}' move answered_by '{}' does not resolve to an existing "
                                 "spec",
                                 record.id, *move.answered_by),
                     record.spec_path,
                     {}});
    }
  }
}

void check_relocation_sources(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  std::set<std::string_view> known;
  for (const SpecRecord& record : records) known.insert(record.id);
  for (const SpecRecord& record : records) {
    for (const Relocation& relocation : record.relocates) {
      const char* reason = nullptr;
      // The spec's own id is in known, so this case has to come first or it would pass as
      // resolved.
      if (relocation.spec == record.id) {
        reason = "is this spec itself";
      } else if (!known.contains(relocation.spec)) {
        reason = "does not resolve to an existing spec";
      } else {
        continue;
      }
      out.push_back(corpus_error("V-043",
                                 fmt::format("spec '{}' relocates section '{}' from '{}', which {}",
                                             record.id, relocation.from, relocation.spec, reason),
                                 record.spec_path));
    }
  }
}

}  // namespace brackwell
