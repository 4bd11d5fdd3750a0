#pragma once
// What the codebase index keeps about one spec: its trace mapping (the paths
// attributed to it and the units it claims, resolved to places) and its
// diagnostics. Every record here skips keys it does not know. Paths are kept
// as the index wrote them; nothing here checks or opens them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/enums.h"
#include "core/records/location.h"
#include "core/refs/unit_ref.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct ImplementingPath {
  std::string path;
  PathSource source = PathSource::SpecEdge;
  bool operator==(const ImplementingPath&) const = default;
};

struct ResolvedUnit {
  UnitRef unit;
  RelationKind source_field = RelationKind::Establishes;
  bool ownership = false;
  std::vector<ResolvedLocation> locations;
  bool operator==(const ResolvedUnit&) const = default;
};

struct TraceMapping {
  std::string spec_id;
  std::optional<std::string> spec_status;
  std::vector<std::string> depends_on;
  std::vector<std::string> amends;
  std::optional<std::string> amendment_record;
  std::vector<ImplementingPath> implementing_paths;
  std::vector<ResolvedUnit> resolved_units;
  bool operator==(const TraceMapping&) const = default;
};

struct Diagnostic {
  std::string code;  // "W-001"; the form is not checked
  std::string message;
  std::optional<std::string> path;
  bool operator==(const Diagnostic&) const = default;
};

struct Diagnostics {
  std::vector<Diagnostic> warnings;
  std::vector<Diagnostic> errors;
  bool empty() const { return warnings.empty() && errors.empty(); }
  bool operator==(const Diagnostics&) const = default;
};

ReadStatus read_value(ValueReader& r, ImplementingPath& out);
ReadStatus read_value(ValueReader& r, LineSpan& out);
ReadStatus read_value(ValueReader& r, ResolvedLocation& out);
ReadStatus read_value(ValueReader& r, ResolvedUnit& out);
ReadStatus read_value(ValueReader& r, TraceMapping& out);
ReadStatus read_value(ValueReader& r, Diagnostic& out);
ReadStatus read_value(ValueReader& r, Diagnostics& out);

// Members left out when absent or empty, except `implementingPaths`,
// `ownership`, `locations`, `warnings` and `errors`, which are always written.
Json serialize_implementing_path(const ImplementingPath& path);
Json serialize_line_span(const LineSpan& span);
Json serialize_resolved_location(const ResolvedLocation& location);
Json serialize_resolved_unit(const ResolvedUnit& unit);
Json serialize_trace_mapping(const TraceMapping& mapping);
Json serialize_diagnostic(const Diagnostic& diagnostic);
Json serialize_diagnostics(const Diagnostics& diagnostics);

}  // namespace brackwell
