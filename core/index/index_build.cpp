/*
 * Builds the codebase index in memory by joining specs to the code that implements them.
 * build_index runs the pipeline: it refuses escaping links, discovers packages, reads the corpus
 * unless the caller passed one, collects header claims, maps the specs, then sorts, hashes and
 * assembles the shards and the index. map_spec merges three sources of implementing paths: owned
 * unit claims, package metadata and comment headers. The finished mappings decide which specs are
 * orphaned and which packages are untraced. The public build functions differ only in the corpus
 * and flags they pass on.
 */
#include "core/index/index_build.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "core/index/comment_headers.h"
#include "core/index/content_hashes.h"
#include "core/index/index_inputs.h"
#include "core/index/near_miss_headers.h"
#include "core/index/package_sources.h"
#include "core/index/spec_corpus.h"
#include "core/index/unit_resolution.h"
#include "core/spec/spec_id.h"
#include "core/support/portable_path.h"
#include "core/support/schema_version.h"
#include "core/symbols/package_symbol_tables.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/package_discovery.h"
#include "core/workspace/territories.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// One symbol or module claim anywhere in the corpus is enough to have the tables built; without
// one, build_index skips that step.
bool needs_symbol_tables(const std::vector<CorpusSpec>& specs) {
  for (const CorpusSpec& spec : specs)
    for (const UnitClaim& claim : spec.claims)
      if (claim.unit.kind == UnitKind::Symbol || claim.unit.kind == UnitKind::Module) return true;
  return false;
}

// The sources that name each path; several different ones make "multiple".
using ImplementingPathMap = std::map<std::string, std::set<PathSource>>;

std::vector<ImplementingPath> collect_implementing_paths(const ImplementingPathMap& map) {
  std::vector<ImplementingPath> paths;
  paths.reserve(map.size());
  // A set of one means a single kind of source, however many claims gave it: two owned claims on
  // one file stay SpecEdge, while a claim plus a comment header becomes Multiple. map_spec inserts
  // a source whenever it creates an entry, so begin() is valid.
  for (const auto& [path, sources] : map)
    paths.push_back({path, sources.size() == 1 ? *sources.begin() : PathSource::Multiple});
  return paths;
}

// Orders units by source field, then by the text of their reference, with ties left in claim
// order. The text is formatted once per unit and not again in each comparison.
void sort_resolved_units(std::vector<ResolvedUnit>& units) {
  std::vector<std::pair<std::string, ResolvedUnit>> keyed;
  keyed.reserve(units.size());
  // std::move(unit) is only a cast here; the pair is constructed after the key has been formatted,
  // so the key does not come from a moved-from unit.
  for (ResolvedUnit& unit : units) keyed.emplace_back(format_unit_ref(unit.unit), std::move(unit));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.source_field != b.second.source_field)
      return a.second.source_field < b.second.source_field;
    return a.first < b.first;
  });
  units.clear();
  for (auto& [key, unit] : keyed) units.push_back(std::move(unit));
}

struct SpecResult {
  TraceMapping mapping;
  Diagnostics diagnostics;
};

// The references point at build_index's arguments and locals. The packages and any built tables
// are moved into the output at the end, so the context must not be used after that.
struct BuildContext {
  const fs::path& root;
  const std::vector<PackageRecord>& packages;
  const SymbolTables& tables;
  const std::vector<std::string>& ids;
  // Header claims by spec id.
  std::unordered_map<std::string, std::vector<std::string>> header_paths;
  // Shared by the claims of all specs and handed over mutable; build_index therefore calls
  // map_spec for one spec after another, not on the pool.
  FileSectionCache sections;
};

SpecResult map_spec(const CorpusSpec& spec, BuildContext& context) {
  SpecResult out;
  TraceMapping& mapping = out.mapping;
  const bool in_flight = is_spec_in_flight(spec.status, spec.implementation);
  ImplementingPathMap paths;
  for (const UnitClaim& claim : spec.claims) {
    UnitResolution resolution = resolve_claimed_unit(spec.id, claim, context.root, context.packages,
                                                     context.tables, context.sections);
    // The unit is recorded even when resolution fails, then with empty locations, so the mapping
    // lists every claim of the spec.
    ResolvedUnit unit{claim.unit, claim.source_field, claim.ownership, {}};
    if (auto* located = std::get_if<std::vector<ResolvedLocation>>(&resolution)) {
      unit.locations = std::move(*located);
      if (std::optional<Diagnostic> notice =
              unfollowed_module_notice(spec.id, claim, context.root, unit.locations))
        out.diagnostics.warnings.push_back(std::move(*notice));
    } else {
      // What becomes of an unresolved unit depends on the claim, the spec's implementation state
      // and whether the spec is in flight. A tier that is neither Warning nor Error drops the
      // diagnostic.
      ClassifiedDiagnostic classified = classify_unit_diagnostic(
          std::move(std::get<Diagnostic>(resolution)), claim, spec.implementation, in_flight);
      if (classified.tier == DiagnosticTier::Warning)
        out.diagnostics.warnings.push_back(std::move(classified.diagnostic));
      else if (classified.tier == DiagnosticTier::Error)
        out.diagnostics.errors.push_back(std::move(classified.diagnostic));
    }
    // Claims without ownership still appear in resolved_units but give no implementing path. The
    // locations have to be read before the unit is moved away below.
    if (claim.ownership)
      for (const ResolvedLocation& location : unit.locations)
        paths[location.file].insert(PathSource::SpecEdge);
    mapping.resolved_units.push_back(std::move(unit));
  }
  for (const PackageRecord& package : context.packages)
    if (package.spec_ref == spec.id) paths[package.path].insert(PathSource::ManifestMetadata);
  // Uses find and not operator[], so a spec without header claims adds no empty entry to the
  // shared map.
  if (auto found = context.header_paths.find(spec.id); found != context.header_paths.end())
    for (const std::string& path : found->second) paths[path].insert(PathSource::CommentHeader);

  mapping.spec_id = spec.id;
  mapping.spec_status = std::string(name_of(spec.status));
  mapping.depends_on = spec.depends_on;
  for (const std::string& reference : spec.amends)
    mapping.amends.push_back(match_spec_ref_in_ids(reference, context.ids));
  mapping.implementing_paths = collect_implementing_paths(paths);
  sort_resolved_units(mapping.resolved_units);
  return out;
}

}  // namespace

// A spec whose claims all lack ownership is orphaned too, unless a package's metadata or a comment
// header names it.
std::vector<std::string> find_orphaned_specs(const std::vector<TraceMapping>& mappings) {
  std::vector<std::string> orphaned;
  for (const TraceMapping& mapping : mappings)
    if (mapping.implementing_paths.empty()) orphaned.push_back(mapping.spec_id);
  return orphaned;
}

std::vector<std::string> find_untraced_packages(const std::vector<PackageRecord>& packages,
                                                const std::vector<TraceMapping>& mappings) {
  // Paths from all mappings are pooled first, so it does not matter which spec claims a package.
  std::set<std::string> claimed;
  for (const TraceMapping& mapping : mappings)
    for (const ImplementingPath& path : mapping.implementing_paths) claimed.insert(path.path);
  std::vector<std::string> untraced;
  for (const PackageRecord& package : packages)
    if (is_outside_claimed_paths(claimed, package)) untraced.push_back(package.path);
  std::sort(untraced.begin(), untraced.end());
  return untraced;
}

namespace {

// `ownership_only` skips the input digests, shard hashes, content hash and slice hashes and leaves
// them empty; mappings and diagnostics are made the same way. An unset `read_corpus` means the
// specs are read from disk, while a set but empty vector is taken as a corpus with no specs.
Result<IndexBuildOutput> build_index(const Config& config, const fs::path& root,
                                     std::optional<std::vector<CorpusSpec>> read_corpus,
                                     unsigned threads, bool ownership_only = false,
                                     bool near_misses = false, bool keep_listing = false) {
  PoolFor pool(threads);
  // Comes before discovery and the reading of specs and sources, so an escaping link ends the
  // build before those steps run.
  if (auto guarded = refuse_escaping_links(config, root, *pool); !guarded)
    return fail(std::move(guarded.error()));

  PackageDiscovery discovery = discover_packages(config, root);
  std::vector<PackageRecord>& packages = discovery.packages;
  Diagnostics diagnostics;
  // Discovery problems become the first errors of the whole index. They belong to no spec, so no
  // spec shard carries them.
  diagnostics.errors = std::move(discovery.diagnostics);

  if (!read_corpus) {
    auto corpus = read_spec_corpus(config, root, *pool);
    if (!corpus) return fail(std::move(corpus.error()));
    read_corpus = std::move(*corpus);
  }
  const std::vector<CorpusSpec>& specs = *read_corpus;

  SpecIdSet id_set;
  for (const CorpusSpec& spec : specs) id_set.insert(spec.id);
  const std::vector<std::string> ids(id_set.begin(), id_set.end());

  std::optional<std::vector<NearMissHeader>> near_miss_headers;
  std::vector<HeaderClaim> headers;
  std::optional<std::vector<PackageListing>> listing;
  if (keep_listing) listing.emplace();
  {
    // The sources live only inside this block: header claims and near misses come from the same
    // read, and the list is released before symbol tables and hashes are computed.
    const std::vector<PackageSourceFile> sources =
        read_package_sources(config, root, packages, *pool, listing ? &*listing : nullptr);
    headers = collect_header_claims(sources, id_set);
    if (near_misses) near_miss_headers = find_package_near_misses(sources, id_set);
  }
  std::optional<SymbolTables> built;
  if (needs_symbol_tables(specs))
    built = build_package_symbol_tables(config, root, packages, *pool);
  // Gives the context a table to refer to when none was built. `built` itself stays empty, and
  // that is what the output carries.
  const SymbolTables none;
  const SymbolTables& tables = built ? *built : none;
  DigestedInputs inputs =
      ownership_only ? DigestedInputs{} : digest_index_inputs(collect_index_inputs(config, root));

  BuildContext context{root, packages, tables, ids, {}, {}};
  for (HeaderClaim& header : headers)
    context.header_paths[header.spec_id].push_back(std::move(header.path));

  std::vector<SpecResult> results;
  results.reserve(specs.size());
  for (const CorpusSpec& spec : specs) {
    results.push_back(map_spec(spec, context));
    // Copied and not moved, because the same diagnostics go into the spec's own shard later. The
    // index-wide list therefore follows corpus order, while the shards follow the sort by id
    // below.
    const Diagnostics& own = results.back().diagnostics;
    diagnostics.warnings.insert(diagnostics.warnings.end(), own.warnings.begin(),
                                own.warnings.end());
    diagnostics.errors.insert(diagnostics.errors.end(), own.errors.begin(), own.errors.end());
  }
  // Must come before the hashing, which pairs spec_hashes[i] with results[i] by position.
  std::stable_sort(results.begin(), results.end(), [](const SpecResult& a, const SpecResult& b) {
    return a.mapping.spec_id < b.mapping.spec_id;
  });

  IndexBuildOutput out;
  std::vector<LabelledDigest> labelled;
  const std::string version(kIndexSchema.version);
  // Each shard hash reads the files its spans cover: on the pool, merged in order.
  // Who owns what needs none of the hashes, which read every claimed file.
  std::vector<std::string> spec_hashes(results.size()), package_hashes(packages.size());
  // When this is skipped the vectors still hold one empty string per shard, so the loops below can
  // index them either way.
  if (!ownership_only) {
    spec_hashes = (*pool).map(results.size(), [&](size_t i) {
      return hash_spec_shard(root, config.layout.specs_dir, results[i].mapping);
    });
    package_hashes = (*pool).map(packages.size(), [&](size_t i) {
      return hash_package_shard(root, packages[i], config.manifest.metadata_namespace);
    });
  }
  for (size_t i = 0; i < results.size(); ++i) {
    SpecResult& result = results[i];
    std::string hash = std::move(spec_hashes[i]);
    // The label and the index's copy are taken while the mapping is intact; the shard then takes
    // the original by move, so these steps cannot be reordered.
    labelled.push_back({"spec:" + result.mapping.spec_id, hash});
    out.index.traceability.mappings.push_back(result.mapping);
    out.spec_shards.push_back(
        {version, std::move(hash), std::move(result.mapping), std::move(result.diagnostics)});
  }
  for (size_t i = 0; i < packages.size(); ++i) {
    const PackageRecord& package = packages[i];
    std::string hash = std::move(package_hashes[i]);
    labelled.push_back({"package:" + package.path, hash});
    out.package_shards.push_back({version, std::move(hash), package});
  }
  labelled.push_back({"inputs", inputs.digest});

  CodebaseIndex& index = out.index;
  index.schema_version = version;
  index.build.indexer_id = config.branding.indexer_id;
  index.build.indexer_version = std::string(kRunningVersion);
  // Not `= "."`: g++ 12 at -O3 reports a false -Wrestrict overlap in that
  // inlined copy (GCC bug 105329).
  index.build.repo_root.assign(1, '.');
  if (!ownership_only) {
    // Covers one labelled digest per spec, one per package and one for the inputs: two specs and
    // one package give four.
    index.build.content_hash = compute_content_hash(std::move(labelled));
    index.build.slice_hashes = compute_slice_hashes(root, config.index.slices);
  }
  // Both searches need the finished mappings, and untraced packages must be found before
  // `packages` is moved into the index just below.
  index.traceability.orphaned_specs = find_orphaned_specs(index.traceability.mappings);
  index.traceability.untraced_code = find_untraced_packages(packages, index.traceability.mappings);
  index.packages = std::move(packages);
  index.diagnostics = std::move(diagnostics);

  out.inputs = IndexInputs{version, std::move(inputs.inputs)};
  // The freshness check reads this set to mark whether an unresolved claim belongs to a spec
  // declared complete.
  for (const CorpusSpec& spec : specs)
    if (spec.implementation == Implementation::Complete) out.complete_specs.insert(spec.id);
  // `tables` and the context may refer to the object moved here, so no spec can be mapped after
  // this point.
  out.symbol_tables = std::move(built);
  out.near_miss_headers = std::move(near_miss_headers);
  out.package_listing = std::move(listing);
  return out;
}

}  // namespace

Result<IndexBuildOutput> build_codebase_index(const Config& config, const fs::path& root,
                                              unsigned threads) {
  return build_index(config, root, std::nullopt, threads);
}

Result<IndexBuildOutput> build_codebase_index(const Config& config, const fs::path& root,
                                              const IndexBuildOptions& options) {
  return build_index(config, root, std::nullopt, options.threads, false, options.near_miss_headers,
                     options.package_listing);
}

Result<IndexBuildOutput> build_codebase_index(const Config& config, const fs::path& root,
                                              std::vector<CorpusSpec> corpus, unsigned threads) {
  return build_index(config, root, std::move(corpus), threads);
}

// Shards come out with empty hashes and the inputs are empty, so the result answers who owns what
// but cannot stand in for the committed files.
Result<IndexBuildOutput> build_ownership_index(const Config& config, const fs::path& root,
                                               std::vector<CorpusSpec> corpus, unsigned threads) {
  return build_index(config, root, std::move(corpus), threads, true);
}

}  // namespace brackwell
