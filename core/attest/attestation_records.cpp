/*
 * Turns attestation records into JSON and back. Reading goes through Record tables, function-local
 * statics that tie JSON names to struct members, with the outer tables built from the inner ones.
 * Writing goes through separate serialize functions that spell the same names by hand, so a member
 * added to one side must be added to the other. The canonical functions print that JSON into the
 * bytes that get hashed and that the canonical check compares with the stored text. The debug
 * texts and the list comparison serve the spec difference report.
 */
#include "core/attest/attestation_records.h"

#include "core/support/json_write.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. The order of the calls counts: in the array form ["t", "1.2.0"] the first element is the
// name and the second the version.
const Record<ToolStamp>& tool_stamp_record() {
  static const Record<ToolStamp> record = Record<ToolStamp>("ToolStamp")
                                              .required("name", &ToolStamp::name)
                                              .required("version", &ToolStamp::version);
  return record;
}

const Record<AttestedLifecycle>& lifecycle_record() {
  static const Record<AttestedLifecycle> record =
      Record<AttestedLifecycle>("AttestedLifecycle")
          .required("status", &AttestedLifecycle::status)
          .optional("implementation", &AttestedLifecycle::implementation);
  return record;
}

// contentHash is optional because a unit that did not resolve is still listed, only without a
// hash.
const Record<AttestedUnit>& attested_unit_record() {
  static const Record<AttestedUnit> record =
      Record<AttestedUnit>("AttestedUnit")
          .required("unit", &AttestedUnit::unit)
          .optional("contentHash", &AttestedUnit::content_hash);
  return record;
}

const Record<CompileVerdict>& compile_verdict_record() {
  static const Record<CompileVerdict> record =
      Record<CompileVerdict>("CompileVerdict").required("ok", &CompileVerdict::ok);
  return record;
}

const Record<ResolutionVerdict>& resolution_verdict_record() {
  static const Record<ResolutionVerdict> record =
      Record<ResolutionVerdict>("ResolutionVerdict").required("ok", &ResolutionVerdict::ok);
  return record;
}

const Record<LintVerdict>& lint_verdict_record() {
  static const Record<LintVerdict> record =
      Record<LintVerdict>("LintVerdict")
          .required("ok", &LintVerdict::ok)
          .required("findingsHash", &LintVerdict::findings_hash);
  return record;
}

const Record<CoupleVerdict>& couple_verdict_record() {
  static const Record<CoupleVerdict> record = Record<CoupleVerdict>("CoupleVerdict")
                                                  .required("ok", &CoupleVerdict::ok)
                                                  .required("indexHash", &CoupleVerdict::index_hash)
                                                  .required("joinHash", &CoupleVerdict::join_hash);
  return record;
}

// The nested tables are reached through their functions, so they are built before this one
// whatever the order of first use. couple must stay optional, or an attestation made without
// coupling could not be read back.
const Record<Verdicts>& verdicts_record() {
  static const Record<Verdicts> record =
      Record<Verdicts>("Verdicts")
          .required("compile", &Verdicts::compile, compile_verdict_record())
          .required("lint", &Verdicts::lint, lint_verdict_record())
          .optional("couple", &Verdicts::couple, couple_verdict_record());
  return record;
}

// A table of its own because a spec attestation has a resolution verdict and no couple verdict.
const Record<SpecVerdicts>& spec_verdicts_record() {
  static const Record<SpecVerdicts> record =
      Record<SpecVerdicts>("SpecVerdicts")
          .required("compile", &SpecVerdicts::compile, compile_verdict_record())
          .required("resolution", &SpecVerdicts::resolution, resolution_verdict_record())
          .required("lint", &SpecVerdicts::lint, lint_verdict_record());
  return record;
}

// schemaVersion is taken as any string here; whether its value is acceptable is decided by
// check_corpus_attestation_schema.
const Record<CorpusAttestation>& corpus_attestation_record() {
  static const Record<CorpusAttestation> record =
      Record<CorpusAttestation>("CorpusAttestation")
          .required("schemaVersion", &CorpusAttestation::schema_version)
          .required("tool", &CorpusAttestation::tool, tool_stamp_record())
          .required("inputsManifestHash", &CorpusAttestation::inputs_manifest_hash)
          .required("registryHash", &CorpusAttestation::registry_hash)
          .required("verdicts", &CorpusAttestation::verdicts, verdicts_record());
  return record;
}

// Moving a line here changes which element of the array form goes to which member, though the
// object form would read the same.
const Record<SpecAttestation>& spec_attestation_record() {
  static const Record<SpecAttestation> record =
      Record<SpecAttestation>("SpecAttestation")
          .required("schemaVersion", &SpecAttestation::schema_version)
          .required("tool", &SpecAttestation::tool, tool_stamp_record())
          .required("specId", &SpecAttestation::spec_id)
          .required("specSourceHash", &SpecAttestation::spec_source_hash)
          .required("lifecycle", &SpecAttestation::lifecycle, lifecycle_record())
          .required("units", &SpecAttestation::units, list_of(attested_unit_record()))
          .required("verdicts", &SpecAttestation::verdicts, spec_verdicts_record());
  return record;
}

// One writer for both one-flag verdicts.
Json ok_json(bool ok) {
  // The double braces make an object with one member; single braces would make the array ["ok",
  // true].
  return Json{{"ok", ok}};
}

Json lifecycle_json(const AttestedLifecycle& lifecycle) {
  Json out = {{"status", lifecycle.status}};
  // Writing a null here instead of leaving the member out would change the canonical bytes, and
  // with them the hash, of records without an implementation.
  if (lifecycle.implementation) out["implementation"] = *lifecycle.implementation;
  return out;
}

// The unit goes out in its serialized reference form. An absent hash leaves contentHash out, and
// an absent member reads back as an empty optional.
Json attested_unit_json(const AttestedUnit& unit) {
  Json out = {{"unit", serialize_unit_ref(unit.unit)}};
  if (unit.content_hash) out["contentHash"] = *unit.content_hash;
  return out;
}

// Escaping keeps a quote inside the text from looking like the end of the string in a difference
// report.
void append_debug_string(std::string& out, std::string_view text) {
  out += '"';
  out += escape_quoted(text);
  out += '"';
}

// With the name "CompileVerdict" and true this appends "CompileVerdict { ok: true }".
void append_ok_debug(std::string& out, std::string_view name, bool ok) {
  out += name;
  out += ok ? " { ok: true }" : " { ok: false }";
}

// Both kinds of attestation are printed through this one function. A change in the rendering
// changes their hashes and makes records stored earlier fail the canonical check.
Result<std::string> canonical_bytes(const Json& value) {
  return render_pretty_json(value);
}

}  // namespace

ReadStatus read_value(ValueReader& r, ToolStamp& out) {
  return tool_stamp_record()(r, out);
}
ReadStatus read_value(ValueReader& r, LintVerdict& out) {
  return lint_verdict_record()(r, out);
}
ReadStatus read_value(ValueReader& r, AttestedUnit& out) {
  return attested_unit_record()(r, out);
}

ReadResult<CorpusAttestation> deserialize_corpus_attestation(std::string_view bytes) {
  return read_json_text<CorpusAttestation>(bytes, corpus_attestation_record());
}

ReadResult<SpecAttestation> deserialize_spec_attestation(std::string_view bytes) {
  return read_json_text<SpecAttestation>(bytes, spec_attestation_record());
}

Json serialize_tool_stamp(const ToolStamp& tool) {
  return Json{{"name", tool.name}, {"version", tool.version}};
}

Json serialize_lint_verdict(const LintVerdict& lint) {
  return Json{{"ok", lint.ok}, {"findingsHash", lint.findings_hash}};
}

Json serialize_corpus_attestation(const CorpusAttestation& record) {
  // Built apart from the record because couple is added only when present; a record made without
  // coupling has just compile and lint.
  Json verdicts = {{"compile", ok_json(record.verdicts.compile.ok)},
                   {"lint", serialize_lint_verdict(record.verdicts.lint)}};
  if (const auto& couple = record.verdicts.couple) {
    verdicts["couple"] = {
        {"ok", couple->ok}, {"indexHash", couple->index_hash}, {"joinHash", couple->join_hash}};
  }
  return Json{{"schemaVersion", record.schema_version},
              {"tool", serialize_tool_stamp(record.tool)},
              {"inputsManifestHash", record.inputs_manifest_hash},
              {"registryHash", record.registry_hash},
              {"verdicts", std::move(verdicts)}};
}

Json serialize_spec_attestation(const SpecAttestation& record) {
  // Starts as an explicit array so that a spec without units is written as [] and not as null.
  Json units = Json::array();
  for (const AttestedUnit& unit : record.units) units.push_back(attested_unit_json(unit));
  return Json{{"schemaVersion", record.schema_version},
              {"tool", serialize_tool_stamp(record.tool)},
              {"specId", record.spec_id},
              {"specSourceHash", record.spec_source_hash},
              {"lifecycle", lifecycle_json(record.lifecycle)},
              {"units", std::move(units)},
              {"verdicts",
               {{"compile", ok_json(record.verdicts.compile.ok)},
                {"resolution", ok_json(record.verdicts.resolution.ok)},
                {"lint", serialize_lint_verdict(record.verdicts.lint)}}}};
}

Result<std::string> canonical_corpus_attestation_bytes(const CorpusAttestation& record) {
  return canonical_bytes(serialize_corpus_attestation(record));
}

Result<std::string> canonical_spec_attestation_bytes(const SpecAttestation& record) {
  return canonical_bytes(serialize_spec_attestation(record));
}

// Order counts: [A, B] and [B, A] are unequal even with the same hashes. Two absent hashes are
// equal, while an absent one differs from any present one.
bool compare_attested_unit_lists(const std::vector<AttestedUnit>& a,
                                 const std::vector<AttestedUnit>& b) {
  // Also keeps b[i] within range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!compare_unit_refs(a[i].unit, b[i].unit) || a[i].content_hash != b[i].content_hash)
      return false;
  return true;
}

// With an implementation of "done" the end reads implementation: Some("done"), so an absent value
// and the text "None" stay distinct in a report.
std::string debug_text(const AttestedLifecycle& lifecycle) {
  std::string out = "AttestedLifecycle { status: ";
  append_debug_string(out, lifecycle.status);
  out += ", implementation: ";
  if (lifecycle.implementation) {
    out += "Some(";
    append_debug_string(out, *lifecycle.implementation);
    out += ')';
  } else {
    out += "None";
  }
  out += " }";
  return out;
}

// Gives all three verdicts in one line, since the spec report quotes them as a single old and new
// pair even when just one flag changed.
std::string debug_text(const SpecVerdicts& verdicts) {
  std::string out = "SpecVerdicts { compile: ";
  append_ok_debug(out, "CompileVerdict", verdicts.compile.ok);
  out += ", resolution: ";
  append_ok_debug(out, "ResolutionVerdict", verdicts.resolution.ok);
  out += ", lint: ";
  out += lint_verdict_debug_text(verdicts.lint);
  out += " }";
  return out;
}

}  // namespace brackwell
