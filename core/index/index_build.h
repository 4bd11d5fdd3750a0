#pragma once
// Computing the whole codebase index of a repository from its working tree:
// the packages, a mapping for each spec with its resolved units and
// implementing paths, the specs that implement nothing, the packages nothing
// traces, the diagnostics of every unresolved claim and the content hashes.
// Nothing is written here.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/index/spec_corpus.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"
#include "core/symbols/symbol_tables.h"
#include "core/workspace/coverage_report.h"
#include "core/workspace/source_files.h"

namespace brackwell {

struct IndexBuildOutput {
  CodebaseIndex index;
  std::vector<IndexSpecShard> spec_shards;        // by spec id
  std::vector<IndexPackageShard> package_shards;  // in discovery order
  IndexInputs inputs;
  std::set<std::string> complete_specs;  // ids whose implementation is complete
  // Built only when some claim names a symbol or a module.
  std::optional<SymbolTables> symbol_tables;
  // The package sources' near-miss comment headers, when asked for: the
  // build reads every source for its headers anyway.
  std::optional<std::vector<NearMissHeader>> near_miss_headers;
  // What the walk of each package listed, when asked for.
  std::optional<std::vector<PackageListing>> package_listing;
};

struct IndexBuildOptions {
  unsigned threads = 0;  // 0: one per core
  bool near_miss_headers = false;
  bool package_listing = false;
};

// Fails only when a link leads out of the repository or the specs directory
// cannot be listed. The symbol tables are built, on `threads` threads (0: one
// per core), only when some claim names a symbol or a module.
Result<IndexBuildOutput> build_codebase_index(const Config& config,
                                              const std::filesystem::path& root,
                                              unsigned threads = 0);
Result<IndexBuildOutput> build_codebase_index(const Config& config,
                                              const std::filesystem::path& root,
                                              const IndexBuildOptions& options);

// The same with the spec corpus already read from root, as read_spec_corpus
// would read it, by a caller that has parsed every spec for its own use.
Result<IndexBuildOutput> build_codebase_index(const Config& config,
                                              const std::filesystem::path& root,
                                              std::vector<CorpusSpec> corpus, unsigned threads = 0);

// The same for a reader that asks only who owns what: the mappings,
// packages and diagnostics, without the content hashes and the digested
// inputs (left empty), which read every claimed and hashed file again.
Result<IndexBuildOutput> build_ownership_index(const Config& config,
                                               const std::filesystem::path& root,
                                               std::vector<CorpusSpec> corpus,
                                               unsigned threads = 0);

// The mappings that name no implementing path, in mapping order.
std::vector<std::string> find_orphaned_specs(const std::vector<TraceMapping>& mappings);

// The paths of the packages without a spec reference that no implementing
// path equals or lies in, bytewise.
std::vector<std::string> find_untraced_packages(const std::vector<PackageRecord>& packages,
                                                const std::vector<TraceMapping>& mappings);

}  // namespace brackwell
