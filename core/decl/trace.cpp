/*
 * Reads a trace declaration through a static description and writes it back as JSON. The relation
 * words live in one table used both ways, by `read_value` for reading and by `name_of` for
 * writing, so a new enumerator needs an entry there.
 */
#include "core/decl/trace.h"

namespace brackwell {

const Enumeration<TraceRelationKind>& trace_relation_words() {
  static const Enumeration<TraceRelationKind> words{
      {"implemented-by", TraceRelationKind::ImplementedBy},
      {"tested-by", TraceRelationKind::TestedBy},
      {"enforced-by", TraceRelationKind::EnforcedBy},
      {"documented-by", TraceRelationKind::DocumentedBy},
      {"produced-by", TraceRelationKind::ProducedBy},
      {"consumed-by", TraceRelationKind::ConsumedBy}};
  return words;
}

std::string_view name_of(TraceRelationKind relation) {
  return trace_relation_words().name(relation);
}

ReadStatus read_value(ValueReader& r, TraceRelationKind& out) {
  return trace_relation_words()(r, out);
}

ReadStatus read_value(ValueReader& r, TraceDeclaration& out) {
  static const Record<TraceDeclaration> record =
      Record<TraceDeclaration>("TraceDeclaration")
          .required("id", &TraceDeclaration::id)
          .required("obligation", &TraceDeclaration::obligation)
          .required("relation", &TraceDeclaration::relation)
          .required("target", &TraceDeclaration::target, read_trace_target)
          .defaulted("withdrawn", &TraceDeclaration::withdrawn);
  return record(r, out);
}

Json serialize_trace_declaration(const TraceDeclaration& d) {
  Json out = Json::object();
  out["id"] = d.id;
  out["obligation"] = d.obligation;
  out["relation"] = name_of(d.relation);
  out["target"] = write_trace_target(d.target);
  // Written only when true: the member is defaulted on reading, so the key may be missing, and a
  // declaration that is not withdrawn has just `id`, `obligation`, `relation` and `target`.
  if (d.withdrawn) out["withdrawn"] = true;
  return out;
}

}  // namespace brackwell
