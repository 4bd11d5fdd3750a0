/*
 * Gathers the repository-relative paths that feed the content hashes of an index, then looks among
 * the files claimed by owning units for those outside that set. Membership is decided by comparing
 * strings, so both sides must spell a path the same way.
 */
#include "core/index/witnesses.h"

#include <algorithm>

#include "core/derived/listing.h"
#include "core/index/content_hashes.h"
#include "core/support/dir_entries.h"
#include "core/support/glob.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/package_discovery.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

bool is_allowed(const std::vector<GlobPattern>& allowed, std::string_view path) {
  return std::any_of(allowed.begin(), allowed.end(), [&](const GlobPattern& pattern) {
    return pattern.matches_across_separators(path);
  });
}

}  // namespace

std::set<std::string> collect_hashed_paths(const Config& config, const fs::path& root,
                                           const CodebaseIndex& index) {
  std::set<std::string> paths;
  for (const TraceMapping& mapping : index.traceability.mappings) {
    paths.insert(spec_document_path(config.layout.specs_dir, mapping.spec_id));
    // Merging leaves paths that are already present alone, so a file spanned by units of several
    // specs is held once.
    paths.merge(collect_spanned_unit_files(mapping));
  }
  for (const PackageRecord& package : index.packages) paths.insert(package_manifest_path(package));
  if (names_regular_file((root / kConfigFileName).string()))
    paths.insert(std::string(kConfigFileName));
  for (const std::string& pattern : config.index.extra_hashed_inputs) {
    for (const fs::path& match : glob_repository_files(root, pattern)) {
      // Matches arrive as filesystem paths and are turned into the repository-relative form that
      // claims use before they are tested or stored.
      std::string path = to_repo_relative(root, match);
      if (!config.layout.is_in_state_dir(path)) paths.insert(std::move(path));
    }
  }
  return paths;
}

std::vector<UnwitnessedClaim> find_unwitnessed_claims(const Config& config, const fs::path& root,
                                                      const CodebaseIndex& index) {
  const std::set<std::string> hashed = collect_hashed_paths(config, root, index);
  std::vector<GlobPattern> allowed;
  // A pattern that does not compile is dropped here without an error, so it exempts no path.
  for (const std::string& text : config.lint.unwitnessed_allowed)
    if (auto pattern = GlobPattern::compile(text)) allowed.push_back(std::move(*pattern));

  std::set<UnwitnessedClaim> claims;
  for (const TraceMapping& mapping : index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      if (!unit.ownership) continue;
      for (const ResolvedLocation& location : unit.locations) {
        const std::string& path = location.file;
        // A committed index is outside input: none of its paths is opened
        // outside the repository.
        if (path.ends_with('/') || !stays_in_repository(path) || hashed.contains(path) ||
            config.layout.is_in_state_dir(path) || !names_regular_file((root / path).string()))
          continue;
        // An allowed claim is kept with its flag set rather than dropped, which leaves the
        // decision to the caller. The set absorbs the repeats that arise when two units of one
        // spec, or two locations of one unit, lie in the same file.
        claims.insert({mapping.spec_id, path, is_allowed(allowed, path)});
      }
    }
  }
  return {claims.begin(), claims.end()};
}

}  // namespace brackwell
