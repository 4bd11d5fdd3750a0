/*
 * Reads and writes one relocation record: `read_value` runs a description built once on first use,
 * and `serialize_relocation` writes the same three keys back.
 */
#include "core/decl/relocations.h"

#include "core/support/json_members.h"

namespace brackwell {

ReadStatus read_value(ValueReader& r, Relocation& out) {
  static const Record<Relocation> record = Record<Relocation>("Relocation")
                                               .required("spec", &Relocation::spec)
                                               .required("from", &Relocation::from)
                                               .optional("to", &Relocation::to);
  return record(r, out);
}

Json serialize_relocation(const Relocation& relocation) {
  Json out = Json::object();
  out["spec"] = relocation.spec;
  out["from"] = relocation.from;
  // Left out when absent; `receiving_anchor` then falls back to `from`.
  put_optional(out, "to", relocation.to);
  return out;
}

}  // namespace brackwell
