/*
 * Reads obligations, impacts and conflicts into structs and writes them back as JSON. A read_value
 * overload for a struct runs that struct's record description, while one for an enum looks the
 * word up in a word table. The name_of overloads use the same tables in the other direction, so
 * reading and writing share one spelling of each word. The member keys have no such shared source:
 * the record descriptions and the serializers each spell them, and must be kept in step.
 */
#include "core/decl/obligations.h"

#include "core/support/json_members.h"

namespace brackwell {
namespace {

// `inputs` and `withdrawn` may be absent and then take their defaults, an empty list and false;
// the other four members must be present.
const Record<Obligation>& obligation_record() {
  static const Record<Obligation> record = Record<Obligation>("Obligation")
                                               .required("id", &Obligation::id)
                                               .required("kind", &Obligation::kind)
                                               .required("text", &Obligation::text)
                                               .required("anchor", &Obligation::anchor)
                                               .defaulted("inputs", &Obligation::inputs)
                                               .defaulted("withdrawn", &Obligation::withdrawn);
  return record;
}

// `nature` is read through the ImpactNature overload of read_value, so a word has to be in
// impact_nature_words to be accepted.
const Record<Impact>& impact_record() {
  static const Record<Impact> record = Record<Impact>("Impact")
                                           .required("obligation", &Impact::obligation)
                                           .required("nature", &Impact::nature)
                                           .optional("successor", &Impact::successor)
                                           .optional("note", &Impact::note);
  return record;
}

// The alias belongs to `settledBy`, the member declared just before it, so it has to stay directly
// behind that call. A record read with `settled_by` is written back with `settledBy`.
const Record<Conflict>& conflict_record() {
  static const Record<Conflict> record = Record<Conflict>("Conflict")
                                             .required("obligation", &Conflict::obligation)
                                             .required("reason", &Conflict::reason)
                                             .required("resolution", &Conflict::resolution)
                                             .optional("settledBy", &Conflict::settled_by)
                                             .alias("settled_by");
  return record;
}

}  // namespace

// Serves both read_value and name_of. A new enumerator needs its pair here, or it can be neither
// read from a word nor written as one.
const Enumeration<ObligationKind>& obligation_kind_words() {
  static const Enumeration<ObligationKind> words{{"requirement", ObligationKind::Requirement},
                                                 {"invariant", ObligationKind::Invariant},
                                                 {"verification", ObligationKind::Verification}};
  return words;
}

const Enumeration<ImpactNature>& impact_nature_words() {
  static const Enumeration<ImpactNature> words{{"refines", ImpactNature::Refines},
                                               {"extends", ImpactNature::Extends},
                                               {"supersedes", ImpactNature::Supersedes},
                                               {"informs", ImpactNature::Informs}};
  return words;
}

const Enumeration<ConflictResolution>& conflict_resolution_words() {
  static const Enumeration<ConflictResolution> words{{"deliberate", ConflictResolution::Deliberate},
                                                     {"unresolved", ConflictResolution::Unresolved},
                                                     {"pending", ConflictResolution::Pending}};
  return words;
}

ReadStatus read_value(ValueReader& r, ObligationKind& out) {
  return obligation_kind_words()(r, out);
}
ReadStatus read_value(ValueReader& r, ImpactNature& out) {
  return impact_nature_words()(r, out);
}
ReadStatus read_value(ValueReader& r, ConflictResolution& out) {
  return conflict_resolution_words()(r, out);
}
ReadStatus read_value(ValueReader& r, Obligation& out) {
  return obligation_record()(r, out);
}
ReadStatus read_value(ValueReader& r, Impact& out) {
  return impact_record()(r, out);
}
ReadStatus read_value(ValueReader& r, Conflict& out) {
  return conflict_record()(r, out);
}

// Goes from value to word, the reverse of the read_value overload for the same enum.
std::string_view name_of(ObligationKind value) {
  return obligation_kind_words().name(value);
}
std::string_view name_of(ImpactNature value) {
  return impact_nature_words().name(value);
}
std::string_view name_of(ConflictResolution value) {
  return conflict_resolution_words().name(value);
}

Json serialize_obligation(const Obligation& o) {
  Json out = Json::object();
  out["id"] = o.id;
  out["kind"] = name_of(o.kind);
  out["text"] = o.text;
  out["anchor"] = o.anchor;
  put_list(out, "inputs", o.inputs);
  // Written only when true. An obligation still in force has no such key, and reading it back
  // gives false again.
  if (o.withdrawn) out["withdrawn"] = true;
  return out;
}

// An impact with neither successor nor note comes out with just `obligation` and `nature`, the two
// members its reader requires.
Json serialize_impact(const Impact& i) {
  Json out = Json::object();
  out["obligation"] = i.obligation;
  out["nature"] = name_of(i.nature);
  put_optional(out, "successor", i.successor);
  put_optional(out, "note", i.note);
  return out;
}

// `settledBy` does not depend on the resolution here: it follows from settled_by alone, whether
// the conflict is deliberate, unresolved or pending.
Json serialize_conflict(const Conflict& c) {
  Json out = Json::object();
  out["obligation"] = c.obligation;
  out["reason"] = c.reason;
  out["resolution"] = name_of(c.resolution);
  put_optional(out, "settledBy", c.settled_by);
  return out;
}

}  // namespace brackwell
