#pragma once
// Looking a claimed unit up in the working tree, and deciding what an
// unresolved claim reports: nothing, a warning or an error, by the spec's
// progress and the claim's ownership.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/index/spec_corpus.h"
#include "core/records/package_record.h"
#include "core/records/trace_mapping.h"
#include "core/spec/governed_sections.h"
#include "core/symbols/symbol_tables.h"

namespace brackwell {

// The unit's locations, or the one diagnostic of a unit that does not resolve.
using UnitResolution = std::variant<std::vector<ResolvedLocation>, Diagnostic>;

// A claim whose path is absolute or climbs out with ".." is never looked up
// outside the repository: it does not resolve. `sections` keeps the sections
// of files already read in this build.
UnitResolution resolve_claimed_unit(std::string_view spec_id, const UnitClaim& claim,
                                    const std::filesystem::path& root,
                                    std::span<const PackageRecord> packages,
                                    const SymbolTables& tables, FileSectionCache& sections);

// A module whose source a `#[path]` or an `include!` names in a way the
// symbol tables cannot follow, or a symbol or module holding an include
// whose file cannot be followed, resolves to its crate's directory as well;
// the claim then covers all of it, which this warning says.
inline constexpr std::string_view kUnfollowedModuleCode = "W-003";
std::optional<Diagnostic> unfollowed_module_notice(std::string_view spec_id, const UnitClaim& claim,
                                                   const std::filesystem::path& root,
                                                   std::span<const ResolvedLocation> locations);

// Not complete, and a draft or pending or in progress.
bool is_spec_in_flight(Status status, std::optional<Implementation> implementation);

enum class DiagnosticTier : uint8_t { Dropped, Warning, Error };

struct ClassifiedDiagnostic {
  DiagnosticTier tier = DiagnosticTier::Error;
  Diagnostic diagnostic;  // W-002 or W-001 in place of the kind's code for warnings
};

// A planned unit of an unfinished spec says nothing; a claim without
// ownership, or of a spec in flight, warns; anything else is an error.
ClassifiedDiagnostic classify_unit_diagnostic(Diagnostic diagnostic, const UnitClaim& claim,
                                              std::optional<Implementation> implementation,
                                              bool in_flight);

}  // namespace brackwell
