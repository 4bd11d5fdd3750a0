/*
 * Judges which repository paths are governed and how firmly the index claims them, and counts the
 * outcome per package. The single-path functions come in two forms: one works from the index on
 * each call, the other takes lookups gathered once for many paths. collect_package_source_files
 * returns its files as a GovernedSources, which assign_files_to_packages can use without judging
 * them again if config and index are the same objects. Both overloads of the latter end in
 * assign_to_packages, which merges scope and paths, classifies each file and fills the report.
 */
#include "core/workspace/territories.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/support/sorted.h"
#include "core/workspace/package_paths.h"
#include "core/workspace/path_bypass.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/repo_walk.h"
#include "core/workspace/source_files.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

bool holds(const PackageRecord& package, std::string_view path) {
  return is_path_within(package.path, path);
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

bool has_excluded_piece(const Config& config, std::string_view path) {
  const std::vector<std::string>& names = config.index.resolver_exclusions;
  // The pieces are compared whole: "a/b" is tested as "a" (0 to 1) and "b" (2 to 3), then begin
  // becomes 4 and the loop ends. Because of the <=, an empty path or the end after a trailing
  // slash is tested as an empty piece.
  for (size_t begin = 0; begin <= path.size();) {
    size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    if (std::find(names.begin(), names.end(), path.substr(begin, end - begin)) != names.end())
      return true;
    begin = end + 1;
  }
  return false;
}

bool in_scope(const std::set<std::string>& scope, std::string_view path) {
  // The empty test comes first so that no string is built for the lookup when there is no scope.
  return !scope.empty() && scope.contains(std::string(path));
}

// The paths sorted and each once.
template <class Paths>
void sort_unique(Paths& paths) {
  sort_if_unsorted(paths);
  // unique drops only neighbouring duplicates, so the sort has to come first.
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

}  // namespace

bool is_package_source_file(const std::vector<PackageRecord>& packages, std::string_view path) {
  if (!has_source_extension(path)) return false;
  return std::any_of(packages.begin(), packages.end(),
                     [&](const PackageRecord& package) { return holds(package, path); });
}

bool is_package_source_file(const PackagePaths& packages, std::string_view path) {
  return has_source_extension(path) && packages.holds(path);
}

namespace {

// Takes the specs of all packages that hold the path, not just the innermost. The set makes them
// distinct and ordered; when no holder has a spec, the default claim of kind None is returned.
ClaimStrength floor_claim(const PackagePaths& packages, std::string_view path) {
  std::set<std::string> floors;
  packages.for_each_holder(path, [&](const PackageRecord& package) {
    if (package.spec_ref) floors.insert(*package.spec_ref);
  });
  if (floors.empty()) return {};
  return {ClaimStrength::Kind::FloorOnly, {floors.begin(), floors.end()}};
}

}  // namespace

// Scans the mappings until one claims the path and falls back to the package floors after all have
// been tried. Each call may walk the whole index and build a PackagePaths, so use the other
// overload for many paths.
ClaimStrength find_specific_claim(const CodebaseIndex& index, std::string_view path) {
  for (const TraceMapping& mapping : index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      // A unit without ownership never makes a specific claim, even when its location matches the
      // path.
      if (!unit.ownership) continue;
      for (const ResolvedLocation& location : unit.locations) {
        if (match_path_pattern(location.file, path)) return {ClaimStrength::Kind::Specific, {}};
      }
    }
    for (const ImplementingPath& implementing : mapping.implementing_paths) {
      // An implementing path counts only when its source is CommentHeader or Multiple; with
      // another source the path can still end up floor-only or unclaimed.
      if (implementing.path == path && (implementing.source == PathSource::CommentHeader ||
                                        implementing.source == PathSource::Multiple))
        return {ClaimStrength::Kind::Specific, {}};
    }
  }
  return floor_claim(PackagePaths(index.packages), path);
}

ClaimStrength find_specific_claim(const OwningLocations& owning, const PackagePaths& packages,
                                  std::string_view path) {
  if (owning.covers(path) || owning.has_header(path)) return {ClaimStrength::Kind::Specific, {}};
  return floor_claim(packages, path);
}

bool is_governed_path(const Config& config, const CodebaseIndex& index,
                      const std::set<std::string>& scope, std::string_view path) {
  // Membership of scope is enough by itself, so a file without a source extension can be governed.
  // The exclusions and the bypass below still apply to it.
  if (!is_package_source_file(index.packages, path) && !in_scope(scope, path)) return false;
  if (has_excluded_piece(config, path)) return false;
  return !is_bypassed_path(config, index, path);
}

bool is_governed_path(const Config& config, const OwningLocations& owning,
                      const PackagePaths& packages, const std::set<std::string>& scope,
                      std::string_view path) {
  if (!is_package_source_file(packages, path) && !in_scope(scope, path)) return false;
  if (has_excluded_piece(config, path)) return false;
  return !is_bypassed_path(config, owning, path);
}

std::set<std::string> collect_governed_scope(const Config& config, const fs::path& root) {
  std::vector<std::string> matched =
      collect_existing_relative_paths(root, config.coverage.governed_scope);
  std::set<std::string> scope(std::make_move_iterator(matched.begin()),
                              std::make_move_iterator(matched.end()));
  // Exclusions are erased after all matches are in, so an excluded file stays out whichever
  // governed pattern matched it.
  for (const std::string& excluded :
       collect_existing_relative_paths(root, config.coverage.governed_scope_exclusions))
    scope.erase(excluded);
  return scope;
}

GovernedSources collect_package_source_files(const Config& config, const fs::path& root,
                                             const CodebaseIndex& index,
                                             const std::vector<PackageListing>* listed) {
  // The keys are views into the listings, which must stay alive and unchanged while this map is
  // used. If two listings name the same package path, the first is kept.
  std::unordered_map<std::string_view, const PackageListing*> walked;
  if (listed)
    for (const PackageListing& listing : *listed) walked.emplace(listing.package_path, &listing);
  std::vector<std::string> kept;
  std::vector<fs::path> files;
  const OwningLocations owning(index);
  const PackagePaths packages(index.packages);
  // The one filter for both walked and listed files, so a listing passed in by the caller is
  // judged by the same rules as a fresh walk. It takes a copy because the listings are const and
  // the kept string is moved.
  auto keep = [&](std::string rel) {
    if (is_package_source_file(packages, rel) && !has_excluded_piece(config, rel) &&
        !is_bypassed_path(config, owning, rel))
      kept.push_back(std::move(rel));
  };
  for (const PackageRecord& package : index.packages) {
    // Found by the exact text of the package path. A listing with no files still counts as found,
    // and the package is not walked.
    if (auto found = walked.find(package.path); found != walked.end()) {
      for (const std::string& rel : found->second->files) keep(rel);
      continue;
    }
    // collect_source_files appends, so without this the files of earlier packages would be judged
    // and kept again.
    files.clear();
    collect_source_files(root / package.path, root, config.index.resolver_exclusions, config.layout,
                         files);
    for (const fs::path& file : files) keep(to_repo_relative(root, file));
  }
  // A file of nested packages is listed by each.
  sort_unique(kept);
  return GovernedSources(std::move(kept), config, index);
}

namespace {

// What the folders above a path decide of it: an owning location naming
// one of them, the packages holding it and the innermost of those.
struct FolderFacts {
  bool covered = false;
  bool floor = false;
  const PackageRecord* innermost = nullptr;
  // Stays null until the caller looks it up, and when no package holds the path.
  PackageCoverage* row = nullptr;  // the innermost's
};

// For a folder given with its last '/', the facts of every file directly in
// it; for any other path, the facts of that path itself.
FolderFacts facts_of(const OwningLocations& owning, const PackagePaths& packages,
                     std::string_view path) {
  FolderFacts facts{.covered = owning.covers(path), .innermost = packages.innermost(path)};
  // One holder with a spec is enough, even if the innermost package has none.
  packages.for_each_holder(
      path, [&](const PackageRecord& package) { facts.floor |= package.spec_ref.has_value(); });
  return facts;
}

// `governed` are paths known to be governed package source files.
CoverageReport assign_to_packages(const Config& config, const CodebaseIndex& index,
                                  const std::vector<std::string>& paths, bool governed,
                                  const std::set<std::string>& scope) {
  // Each package gets a row up front, so one without files still appears with zero counts. Map
  // nodes do not move, so the row pointers kept in FolderFacts stay valid.
  std::map<std::string, PackageCoverage> rows;
  for (const PackageRecord& package : index.packages)
    rows.try_emplace(package.path,
                     PackageCoverage{.path = package.path, .floor_spec = package.spec_ref});

  // Gathered once: asked for each path, every path would cost a pass over
  // every claim of the index.
  const OwningLocations owning(index);
  const PackagePaths packages(index.packages);
  // Views into scope and paths, both of which outlive the report's making; the report itself gets
  // copies.
  std::vector<std::string_view> candidates;
  candidates.reserve(scope.size() + paths.size());
  for (const std::string& path : scope) {
    if (is_governed_path(config, owning, packages, scope, path)) candidates.push_back(path);
  }
  for (const std::string& path : paths) {
    if (governed || is_governed_path(config, owning, packages, scope, path))
      candidates.push_back(path);
  }
  // A path in both scope and paths must count once.
  sort_unique(candidates);

  CoverageReport report;
  auto judge = [&](std::string_view at) {
    FolderFacts facts = facts_of(owning, packages, at);
    // The innermost package comes from index.packages, each of whose paths has a row, so at()
    // finds it.
    if (facts.innermost) facts.row = &rows.at(facts.innermost->path);
    return facts;
  };
  LastFolder<FolderFacts> folders;
  for (std::string_view path : candidates) {
    ++report.source_files;
    const std::string_view folder = folder_of_file(path);
    // A path without a folder is judged by itself; otherwise the facts are worked out for the
    // folder and shared by its files. This is a copy, so setting covered for one file does not
    // spread to its neighbours.
    FolderFacts facts = folder.empty() ? judge(path) : folders.of(folder, judge);
    if (!folder.empty()) facts.covered = facts.covered || owning.names(path);
    // A package source file is one some package holds, and then an
    // innermost one does.
    PackageCoverage* row = has_source_extension(path) ? facts.row : nullptr;
    if (row) ++row->source_files;
    // Only the kind counts here: the floor specs are not gathered.
    const ClaimStrength::Kind kind = facts.covered || owning.has_header(path)
                                         ? ClaimStrength::Kind::Specific
                                     : facts.floor ? ClaimStrength::Kind::FloorOnly
                                                   : ClaimStrength::Kind::None;
    // Each file falls under one kind, so claimed, floor-only and unclaimed add up to source_files.
    switch (kind) {
      case ClaimStrength::Kind::Specific:
        ++report.claimed_files;
        if (row) ++row->claimed_files;
        break;
      case ClaimStrength::Kind::FloorOnly:
        report.floor_only_files.emplace_back(path);
        if (row) ++row->floor_only;
        break;
      case ClaimStrength::Kind::None:
        report.unclaimed_files.emplace_back(path);
        if (row) ++row->unclaimed;
        break;
    }
  }
  // Rows come out in the order of their package paths, not in index order.
  for (auto& [path, row] : rows) report.packages.push_back(std::move(row));
  return report;
}

}  // namespace

CoverageReport assign_files_to_packages(const Config& config, const CodebaseIndex& index,
                                        const std::vector<std::string>& paths,
                                        const std::set<std::string>& scope) {
  return assign_to_packages(config, index, paths, false, scope);
}

CoverageReport assign_files_to_packages(const Config& config, const CodebaseIndex& index,
                                        const GovernedSources& sources,
                                        const std::set<std::string>& scope) {
  // For sources listed with another config or index object, even an equal copy, listed_for is
  // false and each path is judged anew.
  return assign_to_packages(config, index, sources.paths(), sources.listed_for(config, index),
                            scope);
}

bool is_outside_claimed_paths(const std::set<std::string>& claimed, const PackageRecord& package) {
  if (package.spec_ref) return false;
  if (claimed.contains(package.path)) return false;
  std::string_view dir = without_trailing_slashes(package.path);
  // No relative path lies below the root: only the root itself traces it.
  if (dir.empty() || dir == ".") return true;
  // The paths below dir sort right after dir + "/".
  std::string prefix = std::string(dir) + "/";
  // The first claim not below the prefix decides. For package "pkgs/a" the prefix is "pkgs/a/": a
  // claim "pkgs/a/x.ts" is found and gives false, while "pkgs/a-b/x.ts" alone sorts before it,
  // leaving end() and true.
  auto below = claimed.lower_bound(prefix);
  return below == claimed.end() || !below->starts_with(prefix);
}

}  // namespace brackwell
