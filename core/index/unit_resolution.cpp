/*
 * Finds where a claimed unit lives in the repository and grades the outcome when it is not found.
 * resolve_claimed_unit looks up paths with stat, sections by reading their file, crates by package
 * name, and symbols and modules in the symbol tables; it gives back locations or one diagnostic
 * whose code tells the kind. classify_unit_diagnostic then decides whether such a diagnostic is
 * dropped, warned about or kept as an error. unfollowed_module_notice works on the other outcome,
 * warning about locations that are wider than the unit.
 */
#include "core/index/unit_resolution.h"

#include <algorithm>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/symbols/symbol_resolution.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// The path test comes first, so stat is not called for a path that leaves the repository. st is
// filled only when this returns true, and since stat follows links it describes the target; a
// dangling link counts as missing.
bool stat_inside(const fs::path& root, std::string_view path, struct stat& st) {
  return stays_in_repository(path) && ::stat((root / path).c_str(), &st) == 0;
}

// Cargo package names may contain dashes where Rust code writes underscores, so both sides are
// compared in one spelling: "my-crate" and "my_crate" share the key "my_crate".
std::string crate_name_key(std::string_view name) {
  std::string key(name);
  std::replace(key.begin(), key.end(), '-', '_');
  return key;
}

Diagnostic diagnostic(std::string code, std::string message,
                      std::optional<std::string> path = std::nullopt) {
  return {std::move(code), std::move(message), std::move(path)};
}

UnitResolution resolve_symbol_unit(std::string_view spec_id, const UnitRef& unit,
                                   const SymbolTables& tables) {
  const bool module = unit.kind == UnitKind::Module;
  SymbolAnswer answer =
      resolve_symbol(tables, module ? SymbolNamespace::Module : SymbolNamespace::Symbol, unit.id);
  // answer is local, so its locations can be extended in place and moved out.
  if (auto* resolved = std::get_if<SymbolResolved>(&answer)) {
    // The files its includes bring in are the unit's text too, after the
    // places it is declared.
    const LocationTable& included = module ? tables.included_modules : tables.included_symbols;
    for (const TableLocation& location : included.find(unit.id))
      resolved->locations.push_back(location.resolved());
    return std::move(resolved->locations);
  }
  // No path is given, because a name that did not resolve points to no one file.
  return diagnostic(module ? "I-008" : "I-005",
                    fmt::format("spec '{}' {} unit '{}' did not resolve{}", spec_id,
                                module ? "module" : "symbol", unit.id, answer_suffix(answer)));
}

}  // namespace

UnitResolution resolve_claimed_unit(std::string_view spec_id, const UnitClaim& claim,
                                    const fs::path& root, std::span<const PackageRecord> packages,
                                    const SymbolTables& tables, FileSectionCache& sections) {
  const UnitRef& unit = claim.unit;
  struct stat st;
  switch (unit.kind) {
    case UnitKind::File:
      // The empty span stands for the whole file; only sections get line numbers in this function.
      if (stat_inside(root, unit.path, st)) return std::vector<ResolvedLocation>{{unit.path, {}}};
      return diagnostic("I-004",
                        fmt::format("spec '{}' file unit '{}' does not exist", spec_id, unit.path),
                        unit.path);
    case UnitKind::Section: {
      // A path outside the repository, an unreadable file and a missing anchor all fall through to
      // the same I-006.
      if (stays_in_repository(unit.file)) {
        if (auto text = read_utf8_file(root / unit.file)) {
          if (auto lines = sections.find(*text, unit.file, unit.anchor))
            return std::vector<ResolvedLocation>{
                {unit.file, LineSpan{lines->start_line, lines->end_line}}};
        }
      }
      return diagnostic("I-006",
                        fmt::format("spec '{}' section unit '{}' not found in {}", spec_id,
                                    unit.anchor, unit.file),
                        unit.file);
    }
    case UnitKind::Directory:
      if (stat_inside(root, unit.path, st) && S_ISDIR(st.st_mode))
        return std::vector<ResolvedLocation>{{unit.path, {}}};
      return diagnostic(
          "I-007",
          fmt::format("spec '{}' directory unit '{}' is not a directory", spec_id, unit.path),
          unit.path);
    case UnitKind::Crate: {
      // The first package whose key matches wins, and the unit then covers that package's whole
      // path.
      const std::string key = crate_name_key(unit.id);
      for (const PackageRecord& package : packages)
        if (crate_name_key(package.name) == key)
          return std::vector<ResolvedLocation>{{package.path, {}}};
      return diagnostic("I-003", fmt::format("spec '{}' crate unit '{}' does not match any "
                                             "discovered package",
                                             spec_id, unit.id));
    }
    case UnitKind::Symbol:
    case UnitKind::Module:
      return resolve_symbol_unit(spec_id, unit, tables);
  }
  // Each case above returns, so this is reached only for a kind the switch does not list. A new
  // kind needs its own case, since an empty location list counts as resolved.
  return std::vector<ResolvedLocation>{};
}

std::optional<Diagnostic> unfollowed_module_notice(std::string_view spec_id, const UnitClaim& claim,
                                                   const fs::path& root,
                                                   std::span<const ResolvedLocation> locations) {
  const bool module = claim.unit.kind == UnitKind::Module;
  if (!module && claim.unit.kind != UnitKind::Symbol) return std::nullopt;
  struct stat st;
  for (const ResolvedLocation& location : locations) {
    // A directory without a span is the mark of the fallback to the crate's directory; a location
    // with a span or on a plain file is an ordinary one. Testing the span first saves the stat.
    // The first such directory ends the search, so a claim gets at most one notice.
    if (location.span || !stat_inside(root, location.file, st) || !S_ISDIR(st.st_mode)) continue;
    return diagnostic(std::string(kUnfollowedModuleCode),
                      module ? fmt::format("spec '{}' module unit '{}' covers the whole directory "
                                           "{}: a #[path] or include! names its source in a way "
                                           "the index cannot follow",
                                           spec_id, claim.unit.id, location.file)
                             : fmt::format("spec '{}' symbol unit '{}' covers the whole directory "
                                           "{}: an include inside it names a file the index "
                                           "cannot follow",
                                           spec_id, claim.unit.id, location.file),
                      location.file);
  }
  return std::nullopt;
}

// Complete is tested first and outweighs Draft, so a draft marked complete is not in flight. An
// approved spec is in flight when pending or in progress, but not when it states no
// implementation.
bool is_spec_in_flight(Status status, std::optional<Implementation> implementation) {
  if (implementation == Implementation::Complete) return false;
  if (status == Status::Draft) return true;
  return implementation == Implementation::Pending || implementation == Implementation::InProgress;
}

// The order of the tests sets the priority. An I-004 on a claim without ownership, such as a
// reference or a unit lost to a partial supersession, becomes W-002 even for a spec in flight; on
// an owned claim in flight it becomes W-001; otherwise it stays an I-004 error.
ClassifiedDiagnostic classify_unit_diagnostic(Diagnostic diagnostic, const UnitClaim& claim,
                                              std::optional<Implementation> implementation,
                                              bool in_flight) {
  // A spec that states no implementation also passes this test, since an empty optional differs
  // from Complete. Once the spec is complete, a planned unit is judged like any other.
  if (claim.unit.planned && implementation != Implementation::Complete)
    return {DiagnosticTier::Dropped, std::move(diagnostic)};
  if (!claim.ownership) {
    diagnostic.code = "W-002";
    return {DiagnosticTier::Warning, std::move(diagnostic)};
  }
  if (in_flight) {
    diagnostic.code = "W-001";
    return {DiagnosticTier::Warning, std::move(diagnostic)};
  }
  return {DiagnosticTier::Error, std::move(diagnostic)};
}

}  // namespace brackwell
