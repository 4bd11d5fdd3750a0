/*
 * Turns typed spec records and violations into JSON text straight from their fields. Each write
 * function puts exactly one complete value on the writer: those for objects gather members in a
 * JsonObjectText and end with its write(), while the loops over lists and maps open and close
 * their brackets themselves. Nested values are reached by naming another write function as the
 * template argument of record or records. A member added, renamed or made conditional here needs
 * the same change in the value-tree writer, or the two stop agreeing byte for byte.
 */
#include "core/records/record_text.h"

#include "core/decl/interface.h"
#include "core/decl/obligations.h"
#include "core/decl/relations.h"
#include "core/decl/relocations.h"
#include "core/decl/trace.h"
#include "core/refs/content_selector.h"
#include "core/refs/moves.h"
#include "core/refs/trace_target.h"
#include "core/refs/unit_ref.h"

// Each writer lists its members as the value-tree writer of the same record
// does; JsonObjectText puts them in key order.

namespace brackwell {
namespace {

void write_unit_ref(JsonTextWriter& w, const UnitRef& unit) {
  JsonObjectText o(w);
  o.text("kind", unit_kind_name(unit.kind));
  // Only the members that identify this kind are written; the other string fields stay out even
  // when they hold text. A section with file a.md and anchor intro comes out as anchor, file,
  // kind, since the keys are put in order later.
  switch (unit.kind) {
    case UnitKind::File:
    case UnitKind::Directory:
      o.text("path", unit.path);
      break;
    case UnitKind::Section:
      o.text("file", unit.file);
      o.text("anchor", unit.anchor);
      break;
    case UnitKind::Symbol:
    case UnitKind::Crate:
    case UnitKind::Module:
      o.text("id", unit.id);
      break;
  }
  // False is written as no member at all, so ordinary units carry no trace of the flag.
  if (unit.planned) o.boolean("planned", true);
  o.write();
}

void put_unit(JsonObjectText& o, const std::optional<UnitRef>& unit) {
  if (unit) o.record<write_unit_ref>("unit", *unit);
}

// Gives the writer's own list method the free-function shape that record needs as its template
// argument.
void write_text_list(JsonTextWriter& w, const std::vector<std::string>& values) {
  w.text_list(values);
}

// Kept even when empty.
void put_present_list(JsonObjectText& o, std::string_view key,
                      const std::optional<std::vector<std::string>>& values) {
  // An absent list adds no member, while a present one without entries adds []; the two stay
  // distinct in the text.
  if (values) o.record<write_text_list>(key, *values);
}

void write_extend_item(JsonTextWriter& w, const ExtendItem& item) {
  JsonObjectText o(w);
  o.text("spec", item.spec);
  put_unit(o, item.unit);
  put_present_list(o, "paths", item.paths);
  o.optional_text("nature", item.nature);
  o.write();
}

void write_refine_item(JsonTextWriter& w, const RefineItem& item) {
  JsonObjectText o(w);
  o.text("aspect", item.aspect);
  put_unit(o, item.unit);
  put_present_list(o, "paths", item.paths);
  // Keys are spelled per record, refines_specs here but dependsOn in a spec. Respelling one
  // changes the bytes and may also move the member within its object.
  o.text_list("refines_specs", item.refines_specs);
  o.write();
}

void write_supersede_item(JsonTextWriter& w, const SupersedeItem& item) {
  // The plain form is a bare JSON string, so a supersedes array can mix strings and objects.
  // std::get throws if is_plain() disagrees with the alternative held, and the return keeps a
  // second value from following the string.
  if (item.is_plain()) {
    w.text(std::get<std::string>(item.form));
    return;
  }
  const auto& scoped = std::get<SupersedeScoped>(item.form);
  JsonObjectText o(w);
  o.text("spec", scoped.spec);
  o.text("scope", name_of(scoped.scope));
  put_unit(o, scoped.unit);
  o.optional_text("note", scoped.note);
  o.optional_text("rationale", scoped.rationale);
  o.write();
}

void write_co_authority_item(JsonTextWriter& w, const CoAuthorityItem& item) {
  JsonObjectText o(w);
  o.record<write_unit_ref>("unit", item.unit);
  o.text_list("with_specs", item.with_specs);
  o.write();
}

void write_constrain_item(JsonTextWriter& w, const ConstrainItem& item) {
  JsonObjectText o(w);
  put_unit(o, item.unit);
  o.optional_text("flavor", item.flavor);
  o.optional_text("kind", item.kind);
  o.optional_text("note", item.note);
  o.text_list("target_specs", item.target_specs);
  o.write();
}

void write_provenance(JsonTextWriter& w, const Provenance& provenance) {
  JsonObjectText o(w);
  o.text("kind", provenance.kind);
  o.text("ref", provenance.ref);
  o.optional_text("derived_at", provenance.derived_at);
  o.write();
}

void write_reference_item(JsonTextWriter& w, const ReferenceItem& item) {
  JsonObjectText o(w);
  put_unit(o, item.unit);
  if (item.provenance) o.record<write_provenance>("provenance", *item.provenance);
  o.optional_text("role", item.role);
  o.write();
}

void write_origin(JsonTextWriter& w, const Origin& origin) {
  JsonObjectText o(w);
  o.boolean("retroactive", origin.retroactive);
  o.text_list("paths", origin.paths);
  o.write();
}

// Members may be added in any order before write(): id comes first here, yet the text of a live
// obligation with inputs runs anchor, id, inputs, kind, text.
void write_obligation(JsonTextWriter& w, const Obligation& obligation) {
  JsonObjectText o(w);
  o.text("id", obligation.id);
  o.text("kind", name_of(obligation.kind));
  o.text("text", obligation.text);
  o.text("anchor", obligation.anchor);
  o.text_list("inputs", obligation.inputs);
  if (obligation.withdrawn) o.boolean("withdrawn", true);
  o.write();
}

void write_impact(JsonTextWriter& w, const Impact& impact) {
  JsonObjectText o(w);
  o.text("obligation", impact.obligation);
  o.text("nature", name_of(impact.nature));
  o.optional_text("successor", impact.successor);
  o.optional_text("note", impact.note);
  o.write();
}

void write_conflict(JsonTextWriter& w, const Conflict& conflict) {
  JsonObjectText o(w);
  o.text("obligation", conflict.obligation);
  o.text("reason", conflict.reason);
  o.text("resolution", name_of(conflict.resolution));
  o.optional_text("settledBy", conflict.settled_by);
  o.write();
}

void write_pinned_section(JsonTextWriter& w, const PinnedSection& section) {
  JsonObjectText o(w);
  o.text("anchor", section.anchor);
  o.text("digest", section.digest);
  o.write();
}

void write_interface_reference(JsonTextWriter& w, const InterfaceReference& reference) {
  JsonObjectText o(w);
  o.text("corpus", reference.corpus);
  o.text("spec", reference.spec);
  o.text("digest", reference.digest);
  o.records<write_pinned_section>("sections", reference.sections);
  o.text("obtained", reference.obtained);
  o.optional_text("rationale", reference.rationale);
  o.write();
}

void write_intent(JsonTextWriter& w, const Intent& intent) {
  JsonObjectText o(w);
  o.text("goal", intent.goal);
  o.text_list("nonGoals", intent.non_goals);
  o.write();
}

void write_paths_of_move(JsonTextWriter& w, const MovePaths& paths) {
  // One path and a list are different shapes in the text: a single path a is written "a", while a
  // list holding just a is written ["a"].
  if (const auto* one = std::get_if<std::string>(&paths.form)) {
    w.text(*one);
    return;
  }
  w.text_list(std::get<std::vector<std::string>>(paths.form));
}

// Ignores the move, which is there only because record passes a value to its writer.
void write_null(JsonTextWriter& w, const MoveDeclaration&) {
  w.null();
}

// The registry form writes an absent `to` as null.
void write_move(JsonTextWriter& w, const MoveDeclaration& move) {
  JsonObjectText o(w);
  o.record<write_paths_of_move>("from", move.from);
  // Both branches add the key, so a move without a destination says so instead of leaving the
  // member out.
  if (move.to)
    o.record<write_paths_of_move>("to", *move.to);
  else
    o.record<write_null>("to", move);
  o.text("kind", move_kind_name(move.kind));
  o.optional_text("answeredBy", move.answered_by);
  o.write();
}

void write_relocation(JsonTextWriter& w, const Relocation& relocation) {
  JsonObjectText o(w);
  o.text("spec", relocation.spec);
  o.text("from", relocation.from);
  // Passed as an optional member, without the explicit null that write_move puts in for an absent
  // destination.
  o.optional_text("to", relocation.to);
  o.write();
}

void write_selector(JsonTextWriter& w, const ContentSelector& selector) {
  JsonObjectText o(w);
  o.text("kind", selector_kind_name(selector.kind));
  // The kind decides which fields count; the rest are not looked at. There is no default case, so
  // a kind without a case of its own would come out with no member telling what it selects.
  switch (selector.kind) {
    case SelectorKind::Spec:
      o.text("spec", selector.spec);
      break;
    case SelectorKind::SpecSection:
      o.text("spec", selector.spec);
      o.text("anchor", selector.anchor);
      break;
    case SelectorKind::Obligation:
      o.text("obligation", selector.obligation);
      break;
    case SelectorKind::OwnedUnit:
      o.text("spec", selector.spec);
      o.record<write_unit_ref>("unit", selector.unit);
      break;
    case SelectorKind::File:
      o.text("path", selector.path);
      break;
    case SelectorKind::DirectoryMember:
      o.text("directory", selector.directory);
      o.text("member", selector.member);
      break;
    case SelectorKind::Symbol:
    case SelectorKind::Module:
    case SelectorKind::Test:
      o.text("id", selector.id);
      break;
  }
  if (selector.projection) o.text("projection", projection_name(*selector.projection));
  // Written whether true or false, unlike planned and withdrawn.
  o.boolean("required", selector.required);
  o.write();
}

void write_target(JsonTextWriter& w, const TraceTarget& target) {
  JsonObjectText o(w);
  o.text("kind", trace_target_kind_name(target.kind()));
  // One overload for each alternative of the target's variant: std::visit does not compile while
  // an alternative lacks one. The kind text above comes from target.kind(), so it has to agree
  // with the alternative whose members are added here.
  struct Members {
    JsonObjectText& o;
    void operator()(const UnitTarget& t) const {
      o.text("spec", t.spec);
      o.record<write_unit_ref>("unit", t.unit);
    }
    void operator()(const TestTarget& t) const { o.text("selector", t.selector); }
    void operator()(const InvariantTarget& t) const { o.text("obligation", t.obligation); }
    void operator()(const DocumentationTarget& t) const {
      o.record<write_selector>("selector", t.selector);
    }
    void operator()(const InterfaceTarget& t) const {
      o.text("role", interface_role_name(t.role));
      o.text("spec", t.spec);
      put_unit(o, t.unit);
      o.optional_text("corpus", t.corpus);
    }
  };
  std::visit(Members{o}, target.value);
  o.write();
}

void write_trace_declaration(JsonTextWriter& w, const TraceDeclaration& declaration) {
  JsonObjectText o(w);
  o.text("id", declaration.id);
  o.text("obligation", declaration.obligation);
  o.text("relation", name_of(declaration.relation));
  o.record<write_target>("target", declaration.target);
  if (declaration.withdrawn) o.boolean("withdrawn", true);
  o.write();
}

// std::map keeps its keys in the order the object needs.
void write_digest_map(JsonTextWriter& w, const SectionDigestMap& entries) {
  // Scratch room reused for each entry. A digest held as bytes is unpacked into it as lowercase
  // hex, a byte of 163 giving a3, and text() returns a view of it, so the view must be written out
  // before the next pass overwrites the room.
  std::array<char, SectionDigest::kDigits> room;
  w.begin_object();
  // Nothing sorts the keys here. A map filled through open() holds its entries in the order they
  // were opened until finish() sorts them, so writing it earlier could put keys out of order.
  for (const auto& [key, value] : entries) {
    w.key(key);
    w.text(value.text(room));
  }
  w.end_object();
}

void write_heading_list(JsonTextWriter& w, const HeadingList& headings) {
  w.begin_array();
  for (std::string_view heading : headings) w.text(heading);
  w.end_array();
}

void write_json_map(JsonTextWriter& w, const ExtraFrontmatter& entries) {
  w.begin_object();
  // Keys leave in the container's own order, as with the digests. Values have no fixed shape, so
  // each goes through the writer's general JSON method.
  for (const auto& [key, value] : entries) {
    w.key(key);
    w.json(value);
  }
  w.end_object();
}

template <class E>
void put_name(JsonObjectText& o, std::string_view key, const std::optional<E>& value) {
  if (value) o.text(key, name_of(*value));
}

}  // namespace

void write_spec_record(JsonTextWriter& w, const SpecRecord& r) {
  JsonObjectText o(w);
  o.text("id", r.id);
  o.text("title", r.title);
  o.text("status", name_of(r.status));
  o.text("created", r.created);
  o.text("summary", r.summary);
  o.text("specPath", r.spec_path);
  o.text_list("authors", r.authors);
  o.optional_text("owner", r.owner);
  o.optional_text("kind", r.kind);
  o.optional_text("domain", r.domain);
  put_name(o, "risk", r.risk);
  put_name(o, "implementation", r.implementation);
  o.text_list("dependsOn", r.depends_on);
  o.text_list("codeAliases", r.code_aliases);
  o.optional_text("featureBranch", r.feature_branch);
  // record adds its member even for an empty value, so this test is what keeps an empty
  // sectionHeadings array out of a spec without headings. sectionDigests and extraFrontmatter
  // below are tested for the same reason.
  if (!r.section_headings.empty())
    o.record<write_heading_list>("sectionHeadings", r.section_headings);
  o.records<write_unit_ref>("establishes", r.establishes);
  o.records<write_extend_item>("extends", r.extends);
  o.records<write_refine_item>("refines", r.refines);
  o.records<write_supersede_item>("supersedes", r.supersedes);
  o.text_list("amends", r.amends);
  o.records<write_co_authority_item>("coAuthority", r.co_authority);
  o.records<write_constrain_item>("constrains", r.constrains);
  o.records<write_reference_item>("references", r.references);
  o.optional_text("supersededBy", r.superseded_by);
  o.optional_text("retirementRationale", r.retirement_rationale);
  o.text_list("amendsSections", r.amends_sections);
  o.text_list("amendsVerification", r.amends_verification);
  o.text_list("unamendable", r.unamendable);
  o.optional_text("amendmentRecord", r.amendment_record);
  if (r.origin) o.record<write_origin>("origin", *r.origin);
  o.records<write_obligation>("obligations", r.obligations);
  if (!r.section_digests.empty()) o.record<write_digest_map>("sectionDigests", r.section_digests);
  o.records<write_impact>("impacts", r.impacts);
  o.records<write_conflict>("conflicts", r.conflicts);
  o.records<write_interface_reference>("interfaceReferences", r.interface_references);
  if (r.intent) o.record<write_intent>("intent", *r.intent);
  o.records<write_move>("moves", r.moves);
  o.records<write_relocation>("relocates", r.relocates);
  o.records<write_trace_declaration>("traceability", r.traceability);
  if (!r.extra_frontmatter.empty())
    o.record<write_json_map>("extraFrontmatter", r.extra_frontmatter);
  o.write();
}

void write_violation(JsonTextWriter& w, const Violation& v) {
  JsonObjectText o(w);
  o.text("code", v.code);
  o.text("severity", severity_name(v.severity));
  o.text("message", v.message);
  o.optional_text("path", v.path);
  o.text_list("owners", v.owners);
  o.write();
}

void write_violation_list(JsonTextWriter& w, const std::vector<Violation>& violations) {
  // The violations keep the order of the vector, and an empty vector still gives an array, so one
  // complete value is written in either case.
  w.begin_array();
  for (const Violation& violation : violations) write_violation(w, violation);
  w.end_array();
}

}  // namespace brackwell
