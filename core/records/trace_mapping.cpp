/*
 * Reads the index's trace mappings and diagnostics into structs and writes them back as JSON, with
 * one table per struct for reading and one hand-written function for writing. Each read_value
 * overload fetches its table, applies it to the reader and returns the resulting status unchanged.
 * The writers nest as the structs do: a mapping writes its resolved units, a unit its locations, a
 * location its span. Key names are spelled in the table and again in the writer, so a rename has
 * to be made in both.
 */
#include "core/records/trace_mapping.h"

#include "core/support/json_members.h"

namespace brackwell {
namespace {

// Built on the first call and shared by later ones; the language runs the construction of a
// function-local static once even when threads race for it. The other tables here are held the
// same way.
const Record<ImplementingPath>& implementing_path_record() {
  static const Record<ImplementingPath> record = Record<ImplementingPath>("ImplementingPath")
                                                     .required("path", &ImplementingPath::path)
                                                     .required("source", &ImplementingPath::source)
                                                     .ignore_unknown_keys();
  return record;
}

// Both ends are required, so a span with one end missing does not read. The table declares no
// comparison between startLine and endLine.
const Record<LineSpan>& line_span_record() {
  static const Record<LineSpan> record = Record<LineSpan>("LineSpan")
                                             .required("startLine", &LineSpan::start_line)
                                             .required("endLine", &LineSpan::end_line)
                                             .ignore_unknown_keys();
  return record;
}

// A location without a span is valid: the optional stays unset, and the writer then leaves the key
// out again.
const Record<ResolvedLocation>& resolved_location_record() {
  static const Record<ResolvedLocation> record = Record<ResolvedLocation>("ResolvedLocation")
                                                     .required("file", &ResolvedLocation::file)
                                                     .optional("span", &ResolvedLocation::span)
                                                     .ignore_unknown_keys();
  return record;
}

// ownership and locations are required although they may be false and empty. This matches
// serialize_resolved_unit, which puts both keys in whatever they hold.
const Record<ResolvedUnit>& resolved_unit_record() {
  static const Record<ResolvedUnit> record =
      Record<ResolvedUnit>("ResolvedUnit")
          .required("unit", &ResolvedUnit::unit)
          .required("sourceField", &ResolvedUnit::source_field)
          .required("ownership", &ResolvedUnit::ownership)
          .required("locations", &ResolvedUnit::locations)
          .ignore_unknown_keys();
  return record;
}

// What may be missing here follows what serialize_trace_mapping leaves out. A mapping with no
// dependencies is written without dependsOn, and the defaulted member lets that text read back as
// an empty list.
const Record<TraceMapping>& trace_mapping_record() {
  static const Record<TraceMapping> record =
      Record<TraceMapping>("TraceMapping")
          .required("specId", &TraceMapping::spec_id)
          .optional("specStatus", &TraceMapping::spec_status)
          .defaulted("dependsOn", &TraceMapping::depends_on)
          .defaulted("amends", &TraceMapping::amends)
          .optional("amendmentRecord", &TraceMapping::amendment_record)
          .required("implementingPaths", &TraceMapping::implementing_paths)
          .defaulted("resolvedUnits", &TraceMapping::resolved_units)
          .ignore_unknown_keys();
  return record;
}

const Record<Diagnostic>& diagnostic_record() {
  static const Record<Diagnostic> record = Record<Diagnostic>("Diagnostic")
                                               .required("code", &Diagnostic::code)
                                               .required("message", &Diagnostic::message)
                                               .optional("path", &Diagnostic::path)
                                               .ignore_unknown_keys();
  return record;
}

// Both lists must be present even when there is nothing to report, so the empty form is
// {"warnings":[],"errors":[]} and not {}.
const Record<Diagnostics>& diagnostics_record() {
  static const Record<Diagnostics> record = Record<Diagnostics>("Diagnostics")
                                                .required("warnings", &Diagnostics::warnings)
                                                .required("errors", &Diagnostics::errors)
                                                .ignore_unknown_keys();
  return record;
}

}  // namespace

ReadStatus read_value(ValueReader& r, ImplementingPath& out) {
  return implementing_path_record()(r, out);
}
ReadStatus read_value(ValueReader& r, LineSpan& out) {
  return line_span_record()(r, out);
}
ReadStatus read_value(ValueReader& r, ResolvedLocation& out) {
  return resolved_location_record()(r, out);
}
ReadStatus read_value(ValueReader& r, ResolvedUnit& out) {
  return resolved_unit_record()(r, out);
}
ReadStatus read_value(ValueReader& r, TraceMapping& out) {
  return trace_mapping_record()(r, out);
}
ReadStatus read_value(ValueReader& r, Diagnostic& out) {
  return diagnostic_record()(r, out);
}
ReadStatus read_value(ValueReader& r, Diagnostics& out) {
  return diagnostics_record()(r, out);
}

Json serialize_implementing_path(const ImplementingPath& path) {
  Json out = Json::object();
  out["path"] = path.path;
  // The enum goes out through name_of as a name, so stored text does not depend on the order of
  // the PathSource values.
  out["source"] = name_of(path.source);
  return out;
}

Json serialize_line_span(const LineSpan& span) {
  Json out = Json::object();
  out["startLine"] = span.start_line;
  out["endLine"] = span.end_line;
  return out;
}

Json serialize_resolved_location(const ResolvedLocation& location) {
  Json out = Json::object();
  out["file"] = location.file;
  // Tested before it is dereferenced; an unset span adds no key at all, rather than a null.
  if (location.span) out["span"] = serialize_line_span(*location.span);
  return out;
}

Json serialize_resolved_unit(const ResolvedUnit& unit) {
  Json out = Json::object();
  out["unit"] = serialize_unit_ref(unit.unit);
  out["sourceField"] = name_of(unit.source_field);
  out["ownership"] = unit.ownership;
  out["locations"] = list_json(unit.locations, serialize_resolved_location);
  return out;
}

Json serialize_trace_mapping(const TraceMapping& mapping) {
  Json out = Json::object();
  out["specId"] = mapping.spec_id;
  put_optional(out, "specStatus", mapping.spec_status);
  put_list(out, "dependsOn", mapping.depends_on);
  put_list(out, "amends", mapping.amends);
  put_optional(out, "amendmentRecord", mapping.amendment_record);
  // Assigned directly so that an empty list still produces the key. Using put_list or put_records
  // here would drop it, and trace_mapping_record would then refuse the text.
  out["implementingPaths"] = list_json(mapping.implementing_paths, serialize_implementing_path);
  put_records(out, "resolvedUnits", mapping.resolved_units, serialize_resolved_unit);
  return out;
}

Json serialize_diagnostic(const Diagnostic& diagnostic) {
  Json out = Json::object();
  out["code"] = diagnostic.code;
  out["message"] = diagnostic.message;
  put_optional(out, "path", diagnostic.path);
  return out;
}

// A Diagnostic has no severity member, so the list it stands in is what tells a warning from an
// error.
Json serialize_diagnostics(const Diagnostics& diagnostics) {
  Json out = Json::object();
  out["warnings"] = list_json(diagnostics.warnings, serialize_diagnostic);
  out["errors"] = list_json(diagnostics.errors, serialize_diagnostic);
  return out;
}

}  // namespace brackwell
