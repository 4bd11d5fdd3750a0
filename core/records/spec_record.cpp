/*
 * Converts spec records between JSON and memory, and finds a record by id. One static table drives
 * reading and also gives the member numbers of match_spec_record_field; serialize_spec_record
 * names the same keys by hand, so a new member has to be added in both places. Headings and
 * digests are packed in memory but pass through a plain vector and map on the way in, and again on
 * the way out to the Json tree.
 */
#include "core/records/spec_record.h"

#include <algorithm>

#include "core/decl/moves.h"
#include "core/support/json_members.h"

namespace brackwell {

// Read in their plain forms and then packed.
ReadStatus read_value(ValueReader& r, HeadingList& out) {
  std::vector<std::string> titles;
  ReadStatus status = read_value(r, titles);
  // Packed only after the whole list has been read, so a failed read leaves `out` as it was.
  if (status) out = HeadingList(titles);
  return status;
}

ReadStatus read_value(ValueReader& r, SectionDigestMap& out) {
  // The plain map settles repeated anchors before packing. That matters because SectionDigestMap's
  // own list form keeps the first of two equal anchors, while a repeated JSON key is to keep the
  // later value.
  std::map<std::string, std::string> digests;
  ReadStatus status = read_value(r, digests);
  if (status) out = SectionDigestMap(digests);
  return status;
}

namespace {

// The order of these calls is part of the format: the array form and the member numbers follow it,
// so inserting a member in the middle shifts all those after it. The required members are the six
// the writer always emits; the others must be accepted when absent, since the writer leaves out
// empty lists and missing optionals.
const Record<SpecRecord>& spec_record_record() {
  using S = SpecRecord;
  static const Record<SpecRecord> record =
      Record<SpecRecord>("SpecRecord")
          .required("id", &S::id)
          .required("title", &S::title)
          .required("status", &S::status)
          .required("created", &S::created)
          .required("summary", &S::summary)
          .required("specPath", &S::spec_path)
          .defaulted("authors", &S::authors)
          .optional("owner", &S::owner)
          .optional("kind", &S::kind)
          .optional("domain", &S::domain)
          .optional("risk", &S::risk)
          .optional("implementation", &S::implementation)
          .defaulted("dependsOn", &S::depends_on)
          .defaulted("codeAliases", &S::code_aliases)
          .optional("featureBranch", &S::feature_branch)
          .defaulted("sectionHeadings", &S::section_headings)
          .defaulted("establishes", &S::establishes)
          .defaulted("extends", &S::extends)
          .defaulted("refines", &S::refines)
          .defaulted("supersedes", &S::supersedes)
          .defaulted("amends", &S::amends)
          .defaulted("coAuthority", &S::co_authority)
          .defaulted("constrains", &S::constrains)
          .defaulted("references", &S::references)
          .optional("supersededBy", &S::superseded_by)
          .optional("retirementRationale", &S::retirement_rationale)
          .defaulted("amendsSections", &S::amends_sections)
          .defaulted("amendsVerification", &S::amends_verification)
          .defaulted("unamendable", &S::unamendable)
          .optional("amendmentRecord", &S::amendment_record)
          .optional("origin", &S::origin)
          .defaulted("obligations", &S::obligations)
          .defaulted("sectionDigests", &S::section_digests)
          .defaulted("impacts", &S::impacts)
          .defaulted("conflicts", &S::conflicts)
          .defaulted("interfaceReferences", &S::interface_references)
          .optional("intent", &S::intent)
          .defaulted("moves", &S::moves)
          .defaulted("relocates", &S::relocates)
          .defaulted("traceability", &S::traceability)
          .defaulted("extraFrontmatter", &S::extra_frontmatter)
          .ignore_unknown_keys();
  return record;
}

// For optional enums, which are written by their names.
template <class E>
void put_name(Json& out, std::string_view key, const std::optional<E>& value) {
  if (value) out[std::string(key)] = name_of(*value);
}

// For optional members that are objects: `write` turns the value into Json and is called only when
// there is one.
template <class T, class Write>
void put_present(Json& out, std::string_view key, const std::optional<T>& value, Write write) {
  if (value) out[std::string(key)] = write(*value);
}

}  // namespace

ReadStatus read_value(ValueReader& r, SpecRecord& out) {
  return spec_record_record()(r, out);
}

ReadResult<SpecRecord> read_spec_record(std::string_view text) {
  return read_json_text<SpecRecord>(text);
}

// Asks the reader's own table, so the numbers cannot drift from what is read: "id" is 0, "authors"
// 6 and "extraFrontmatter" 40.
int match_spec_record_field(std::string_view key) {
  return static_cast<int>(spec_record_record().shape().find(key));
}

Json serialize_spec_record(const SpecRecord& r) {
  Json out = Json::object();
  // These six are set without a test, even when a string is empty, because the reader refuses a
  // record that lacks one of them.
  out["id"] = r.id;
  out["title"] = r.title;
  out["status"] = name_of(r.status);
  out["created"] = r.created;
  out["summary"] = r.summary;
  out["specPath"] = r.spec_path;
  put_list(out, "authors", r.authors);
  put_optional(out, "owner", r.owner);
  put_optional(out, "kind", r.kind);
  put_optional(out, "domain", r.domain);
  put_name(out, "risk", r.risk);
  put_name(out, "implementation", r.implementation);
  put_list(out, "dependsOn", r.depends_on);
  put_list(out, "codeAliases", r.code_aliases);
  put_optional(out, "featureBranch", r.feature_branch);
  // Copies each title into a string of its own, so for a very long body this tree costs far more
  // memory than the packed list.
  put_list(out, "sectionHeadings", r.section_headings.to_vector());
  put_records(out, "establishes", r.establishes, serialize_unit_ref);
  put_records(out, "extends", r.extends, serialize_extend_item);
  put_records(out, "refines", r.refines, serialize_refine_item);
  put_records(out, "supersedes", r.supersedes, serialize_supersede_scoped);
  put_list(out, "amends", r.amends);
  put_records(out, "coAuthority", r.co_authority, serialize_unit_with_specs);
  put_records(out, "constrains", r.constrains, serialize_constrain_item);
  put_records(out, "references", r.references, serialize_reference_item);
  put_optional(out, "supersededBy", r.superseded_by);
  put_optional(out, "retirementRationale", r.retirement_rationale);
  put_list(out, "amendsSections", r.amends_sections);
  put_list(out, "amendsVerification", r.amends_verification);
  put_list(out, "unamendable", r.unamendable);
  put_optional(out, "amendmentRecord", r.amendment_record);
  put_present(out, "origin", r.origin, serialize_origin);
  put_records(out, "obligations", r.obligations, serialize_obligation);
  // Digests held as 32 bytes become their 64 hex digits again here; any other digest text comes
  // back as it was read.
  put_map(out, "sectionDigests", r.section_digests.to_map());
  put_records(out, "impacts", r.impacts, serialize_impact);
  put_records(out, "conflicts", r.conflicts, serialize_conflict);
  put_records(out, "interfaceReferences", r.interface_references, serialize_interface_reference);
  put_present(out, "intent", r.intent, serialize_intent);
  put_records(out, "moves", r.moves, serialize_move_declaration);
  put_records(out, "relocates", r.relocates, serialize_relocation);
  put_records(out, "traceability", r.traceability, serialize_trace_declaration);
  put_map(out, "extraFrontmatter", r.extra_frontmatter);
  return out;
}

// The records must be in ascending bytewise order of id, or the search may miss one that is there.
// The pointer leads into the vector and lasts only while its elements stay in place.
const SpecRecord* find_sorted_record(const std::vector<SpecRecord>& records, std::string_view id) {
  auto found = std::lower_bound(records.begin(), records.end(), id,
                                [](const SpecRecord& r, std::string_view v) { return r.id < v; });
  // lower_bound gives the first id not less than the one sought, which need not be equal. Among
  // "a", "c", "e", seeking "d" stops at "e" and gives null; seeking "f" gives end(), so the end
  // test must come before the id is read.
  return found != records.end() && found->id == id ? &*found : nullptr;
}

}  // namespace brackwell
