#pragma once
// The closed enumerations of the codebase index's records and the severity
// of a finding. Each is ranked in its declared order (the enumerators'
// order), read through its word list in every source's forms and written as
// its first spelling.
//
// The enumerations of the spec record's items live with their records (the
// spec's status, risk and implementation with the frontmatter, the others
// with the declaration items); the projection, the move kind and the trace
// target's kind tag with their types in core/refs/.

#include <cstdint>
#include <string_view>

#include "core/support/record_reader.h"
#include "core/support/violation.h"

namespace brackwell {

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

const Enumeration<PackageKind>& package_kind_words();
const Enumeration<RelationKind>& relation_kind_words();
const Enumeration<PathSource>& path_source_words();
const Enumeration<Severity>& severity_words();

// The written form: the value's name.
std::string_view name_of(PackageKind value);
std::string_view name_of(RelationKind value);
std::string_view name_of(PathSource value);
std::string_view name_of(Severity value);

// What a record member of one of these types is read with by default.
ReadStatus read_value(ValueReader& r, PackageKind& out);
ReadStatus read_value(ValueReader& r, RelationKind& out);
ReadStatus read_value(ValueReader& r, PathSource& out);
ReadStatus read_value(ValueReader& r, Severity& out);

}  // namespace brackwell
