/*
 * Reads a spec's relation items from a value and writes them back as JSON. Record types have a
 * static description that names the keys, the members they fill and whether a key is required,
 * optional or defaulted; the `read_value` overloads fetch it and run it on the reader. A
 * superseded item is the exception, being either a bare text or a record. The serializers don't
 * use the descriptions but repeat the keys by hand, so a renamed or added member has to be changed
 * in both halves.
 */
#include "core/decl/relations.h"

#include "core/support/json_members.h"

namespace brackwell {
namespace {

// Built on the first call and then shared: a function-local static is initialised once even when
// threads race to it, and the reference stays valid until the program's statics are destroyed. The
// other descriptions here follow the same pattern.
const Record<ExtendItem>& extend_item_record() {
  static const Record<ExtendItem> record = Record<ExtendItem>("ExtendItem")
                                               .required("spec", &ExtendItem::spec)
                                               .optional("unit", &ExtendItem::unit, read_unit_ref)
                                               .optional("paths", &ExtendItem::paths)
                                               .optional("nature", &ExtendItem::nature);
  return record;
}

// `paths` is optional but `refines_specs` is defaulted: the first keeps a missing key apart from
// an empty list, while the second is a plain vector that has no way to hold the difference.
const Record<RefineItem>& refine_item_record() {
  static const Record<RefineItem> record =
      Record<RefineItem>("RefineItem")
          .required("aspect", &RefineItem::aspect)
          .optional("unit", &RefineItem::unit, read_unit_ref)
          .optional("paths", &RefineItem::paths)
          .defaulted("refines_specs", &RefineItem::refines_specs);
  return record;
}

const Record<SupersedeScoped>& supersede_scoped_record() {
  static const Record<SupersedeScoped> record =
      Record<SupersedeScoped>("SupersedeScoped")
          .required("spec", &SupersedeScoped::spec)
          .defaulted("scope", &SupersedeScoped::scope)
          .optional("unit", &SupersedeScoped::unit, read_unit_ref)
          .optional("note", &SupersedeScoped::note)
          .optional("rationale", &SupersedeScoped::rationale);
  return record;
}

// Each form carries a function that wraps its value in the variant, so a text lands at index 0,
// which `is_plain` tests, and a record at index 1. Reordering the variant's alternatives would
// break that test.
const Untagged<SupersedeItem>& supersede_item_forms() {
  static const Untagged<SupersedeItem> forms =
      Untagged<SupersedeItem>("SupersedeItem")
          .form<std::string>(DefaultReader{},
                             [](std::string s) { return SupersedeItem{std::move(s)}; })
          .form<SupersedeScoped>(supersede_scoped_record(),
                                 [](SupersedeScoped s) { return SupersedeItem{std::move(s)}; });
  return forms;
}

// `unit` is required here, unlike in the other items: `CoAuthorityItem` holds a plain `UnitRef`,
// which cannot express absence.
const Record<CoAuthorityItem>& co_authority_item_record() {
  static const Record<CoAuthorityItem> record =
      Record<CoAuthorityItem>("CoAuthorityItem")
          .required("unit", &CoAuthorityItem::unit, read_unit_ref)
          .defaulted("with_specs", &CoAuthorityItem::with_specs);
  return record;
}

const Record<ConstrainItem>& constrain_item_record() {
  static const Record<ConstrainItem> record =
      Record<ConstrainItem>("ConstrainItem")
          .optional("unit", &ConstrainItem::unit, read_unit_ref)
          .optional("flavor", &ConstrainItem::flavor)
          .optional("kind", &ConstrainItem::kind)
          .optional("note", &ConstrainItem::note)
          .defaulted("target_specs", &ConstrainItem::target_specs);
  return record;
}

const Record<Provenance>& declared_provenance_record() {
  static const Record<Provenance> record = Record<Provenance>("Provenance")
                                               .required("kind", &Provenance::kind)
                                               .required("ref", &Provenance::ref)
                                               .optional("derived_at", &Provenance::derived_at);
  return record;
}

const Record<ReferenceItem>& reference_item_record() {
  static const Record<ReferenceItem> record =
      Record<ReferenceItem>("ReferenceItem")
          .optional("unit", &ReferenceItem::unit, read_unit_ref)
          .optional("provenance", &ReferenceItem::provenance)
          .optional("role", &ReferenceItem::role);
  return record;
}

const Record<Origin>& origin_record() {
  static const Record<Origin> record = Record<Origin>("Origin")
                                           .defaulted("retroactive", &Origin::retroactive)
                                           .defaulted("paths", &Origin::paths);
  return record;
}

// An absent unit adds no key at all, so the written object shows absence by a missing key and not
// by a null.
void put_unit(Json& out, const std::optional<UnitRef>& unit) {
  if (unit) out["unit"] = serialize_unit_ref(*unit);
}

}  // namespace

// One table serves both directions: `read_value` turns a word into the enumerator and `name_of`
// turns it back. An enumerator added to `SupersedeScope` needs its word here too.
const Enumeration<SupersedeScope>& supersede_scope_words() {
  static const Enumeration<SupersedeScope> words{{"full", SupersedeScope::Full},
                                                 {"partial", SupersedeScope::Partial}};
  return words;
}

std::string_view name_of(SupersedeScope scope) {
  return supersede_scope_words().name(scope);
}

ReadStatus read_value(ValueReader& r, ExtendItem& out) {
  return extend_item_record()(r, out);
}
ReadStatus read_value(ValueReader& r, RefineItem& out) {
  return refine_item_record()(r, out);
}
ReadStatus read_value(ValueReader& r, SupersedeScope& out) {
  return supersede_scope_words()(r, out);
}
ReadStatus read_value(ValueReader& r, SupersedeScoped& out) {
  return supersede_scoped_record()(r, out);
}
ReadStatus read_value(ValueReader& r, CoAuthorityItem& out) {
  return co_authority_item_record()(r, out);
}
ReadStatus read_value(ValueReader& r, ConstrainItem& out) {
  return constrain_item_record()(r, out);
}
ReadStatus read_value(ValueReader& r, Provenance& out) {
  return declared_provenance_record()(r, out);
}
ReadStatus read_value(ValueReader& r, ReferenceItem& out) {
  return reference_item_record()(r, out);
}
ReadStatus read_value(ValueReader& r, Origin& out) {
  return origin_record()(r, out);
}

ReadStatus read_supersede_item(ValueReader& r, SupersedeItem& out) {
  return supersede_item_forms()(r, out);
}

Json serialize_extend_item(const ExtendItem& item) {
  Json out = Json::object();
  out["spec"] = item.spec;
  put_unit(out, item.unit);
  put_optional_list(out, "paths", item.paths);
  put_optional(out, "nature", item.nature);
  return out;
}

Json serialize_refine_item(const RefineItem& item) {
  Json out = Json::object();
  out["aspect"] = item.aspect;
  put_unit(out, item.unit);
  // Empty lists part ways here: with `paths` present but empty and `refines_specs` empty, an item
  // of aspect "a" and no unit gives {"aspect":"a","paths":[]}.
  put_optional_list(out, "paths", item.paths);
  put_list(out, "refines_specs", item.refines_specs);
  return out;
}

// The result keeps the form the item holds: a bare "s1" goes out as that string, while a record
// with only `spec` set to "s1" goes out as {"spec":"s1","scope":"full"} and is not shortened to
// the string.
Json serialize_supersede_scoped(const SupersedeItem& item) {
  if (item.is_plain()) return Json(std::get<std::string>(item.form));
  const auto& scoped = std::get<SupersedeScoped>(item.form);
  Json out = Json::object();
  out["spec"] = scoped.spec;
  out["scope"] = name_of(scoped.scope);
  put_unit(out, scoped.unit);
  put_optional(out, "note", scoped.note);
  put_optional(out, "rationale", scoped.rationale);
  return out;
}

Json serialize_unit_with_specs(const CoAuthorityItem& item) {
  Json out = Json::object();
  out["unit"] = serialize_unit_ref(item.unit);
  put_list(out, "with_specs", item.with_specs);
  return out;
}

Json serialize_constrain_item(const ConstrainItem& item) {
  Json out = Json::object();
  put_unit(out, item.unit);
  put_optional(out, "flavor", item.flavor);
  put_optional(out, "kind", item.kind);
  put_optional(out, "note", item.note);
  put_list(out, "target_specs", item.target_specs);
  return out;
}

// `kind` and `ref` are written even when they are empty strings, because the description requires
// both keys and an object without them could not be read back.
Json serialize_provenance(const Provenance& provenance) {
  Json out = Json::object();
  out["kind"] = provenance.kind;
  out["ref"] = provenance.ref;
  put_optional(out, "derived_at", provenance.derived_at);
  return out;
}

Json serialize_reference_item(const ReferenceItem& item) {
  Json out = Json::object();
  put_unit(out, item.unit);
  if (item.provenance) out["provenance"] = serialize_provenance(*item.provenance);
  put_optional(out, "role", item.role);
  return out;
}

// A default `Origin` gives {"retroactive":false}: the flag is written either way, the empty list
// is not.
Json serialize_origin(const Origin& origin) {
  Json out = Json::object();
  out["retroactive"] = origin.retroactive;
  put_list(out, "paths", origin.paths);
  return out;
}

}  // namespace brackwell
