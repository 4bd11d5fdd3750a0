#pragma once
// The closed enumerations of the persisted records. Each is ranked in its
// declared order (the enumerators' order), read through its word list in
// every source's forms and written as its first spelling.
//
// The projection, the move kind and the trace target's kind tag live with
// their types in core/refs/; the severity type with the violation in
// core/support/violation.h.

#include <cstdint>
#include <string_view>

#include "core/support/record_reader.h"
#include "core/support/violation.h"

namespace brackwell {

enum class ObligationKind : uint8_t { Requirement, Invariant, Verification };
enum class Status : uint8_t { Draft, Approved, Superseded, Retired };
enum class Risk : uint8_t { Low, Medium, High, Critical };
// "n/a" reads as NotApplicable and is never written.
enum class Implementation : uint8_t { Pending, InProgress, Complete, NotApplicable, Deferred };
enum class ConflictResolution : uint8_t { Deliberate, Unresolved, Pending };
enum class ImpactNature : uint8_t { Refines, Extends, Supersedes, Informs };
enum class TraceRelationKind : uint8_t {
  ImplementedBy,
  TestedBy,
  EnforcedBy,
  DocumentedBy,
  ProducedBy,
  ConsumedBy
};
enum class PackageKind : uint8_t { RustLib, RustBin, RustLibBin, NpmPackage, NpmWorkspace };
// The frontmatter relation through which a spec claims a unit; spelled as
// the frontmatter keys ("co_authority").
enum class RelationKind : uint8_t {
  Establishes,
  Extends,
  Refines,
  Supersedes,
  Amends,
  CoAuthority,
  Constrains,
  References
};
enum class PathSource : uint8_t { SpecEdge, ManifestMetadata, CommentHeader, Multiple };
enum class SupersedeScope : uint8_t { Full, Partial };

const Enumeration<ObligationKind>& obligation_kind_words();
const Enumeration<Status>& status_words();
const Enumeration<Risk>& risk_words();
const Enumeration<Implementation>& implementation_words();
const Enumeration<ConflictResolution>& conflict_resolution_words();
const Enumeration<ImpactNature>& impact_nature_words();
const Enumeration<TraceRelationKind>& trace_relation_kind_words();
const Enumeration<PackageKind>& package_kind_words();
const Enumeration<RelationKind>& relation_kind_words();
const Enumeration<PathSource>& path_source_words();
const Enumeration<SupersedeScope>& supersede_scope_words();
const Enumeration<Severity>& severity_words();

// The written form: the value's name.
std::string_view name_of(ObligationKind value);
std::string_view name_of(Status value);
std::string_view name_of(Risk value);
std::string_view name_of(Implementation value);
std::string_view name_of(ConflictResolution value);
std::string_view name_of(ImpactNature value);
std::string_view name_of(TraceRelationKind value);
std::string_view name_of(PackageKind value);
std::string_view name_of(RelationKind value);
std::string_view name_of(PathSource value);
std::string_view name_of(SupersedeScope value);
std::string_view name_of(Severity value);

// What a record member of one of these types is read with by default.
ReadStatus read_value(ValueReader& r, ObligationKind& out);
ReadStatus read_value(ValueReader& r, Status& out);
ReadStatus read_value(ValueReader& r, Risk& out);
ReadStatus read_value(ValueReader& r, Implementation& out);
ReadStatus read_value(ValueReader& r, ConflictResolution& out);
ReadStatus read_value(ValueReader& r, ImpactNature& out);
ReadStatus read_value(ValueReader& r, TraceRelationKind& out);
ReadStatus read_value(ValueReader& r, PackageKind& out);
ReadStatus read_value(ValueReader& r, RelationKind& out);
ReadStatus read_value(ValueReader& r, PathSource& out);
ReadStatus read_value(ValueReader& r, SupersedeScope& out);
ReadStatus read_value(ValueReader& r, Severity& out);

}  // namespace brackwell
