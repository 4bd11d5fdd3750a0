#pragma once
// What the HTML report shows, gathered once from the committed registry and
// index (through the loaders and link guards every reading verb uses), the
// freshness `check` computes, the coverage `index coverage` computes and the
// stored attestations. No output formatting here: the writers lay it out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/attest/attestation_records.h"
#include "core/attest/seal.h"
#include "core/config/config.h"
#include "core/gates/verification_blocks.h"
#include "core/index/check_report.h"
#include "core/index/path_owners.h"
#include "core/queries/traceability.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/report/spec_relations.h"
#include "core/support/command_error.h"
#include "core/workspace/coverage_report.h"

namespace brackwell::report {

// One half of `check`'s verdict as its first line says it.
struct HalfVerdict {
  bool clean = false;
  std::string line;  // "spec-registry: fresh", "codebase-index: STALE (run `brackwell index`)", ...
  std::vector<std::string> detail;  // the lines check prints below it
};

struct FreshnessView {
  HalfVerdict registry;
  HalfVerdict index;
  bool clean() const { return registry.clean && index.clean; }
};

struct UnitView {
  std::string key;       // the unit as its key is written
  std::string relation;  // the frontmatter relation it is claimed under
  bool ownership = false;
  std::vector<ResolvedLocation> locations;  // empty: not resolved
  std::vector<Diagnostic> diagnostics;      // the index's findings on the spec's claims
};

struct ObligationView {
  Obligation obligation;
  std::vector<Citation> cited_by;
};

// A stored record and its detached seal, as far as they can be judged
// without a key given: the seal is checked against the key its keyId names
// when it names one.
struct AttestationView {
  std::string path;  // repository-relative
  std::optional<SpecAttestation> spec;
  std::optional<CorpusAttestation> corpus;
  std::optional<std::string> problem;  // why the record could not be read
  std::optional<LedgerSeal> seal;
  std::string seal_state;  // "no seal", "signature valid for the key its keyId names", ...
};

struct SpecView {
  const SpecRecord* record = nullptr;  // into ReportModel::registry
  std::string body;                    // the markdown after the frontmatter
  uint32_t body_first_line = 1;        // its first line's number in spec.md
  std::optional<std::string> body_problem;
  std::vector<SpecEdge> outgoing;
  std::vector<SpecEdge> incoming;
  std::vector<ObligationView> obligations;
  std::vector<UnitView> units;
  std::vector<TracedRelation> traceability;
  VerificationPlan verification;
  std::vector<Violation> violations;  // the registry's validation findings on its spec.md
  std::vector<Violation> lint;        // the lint's findings on it
  std::optional<AttestationView> attestation;
};

struct FileView {
  std::string path;
  std::vector<OwnerClaim> owners;
  enum class Coverage { Claimed, FloorOnly, Unclaimed, Unknown } coverage = Coverage::Unknown;
};

// One resolved unit inside a package's files, for the matrix.
struct SymbolClaim {
  std::string spec_id;
  std::string key;
  std::string relation;
  ResolvedLocation location;
};

struct PackageView {
  PackageRecord record;
  std::string slug;  // a file name of its own among the packages
  std::vector<FileView> files;
  std::vector<SymbolClaim> symbols;
  std::vector<std::string> unresolved;  // "{spec}: {code} {message}" of claims into it
  std::optional<PackageCoverage> coverage;
};

struct ReportModel {
  RegistryDocument registry;
  CodebaseIndex index;
  std::string commit;  // HEAD's id, empty outside a git repository
  FreshnessView freshness;
  std::optional<CoverageReport> coverage;
  std::optional<std::string> coverage_problem;  // why there are no coverage figures
  std::vector<SpecView> specs;                  // in registry order
  std::vector<PackageView> packages;            // by path
  std::vector<SpecEdge> edges;
  std::optional<AttestationView> corpus_attestation;
  std::vector<Diagnostic> index_errors;
  std::vector<Diagnostic> index_warnings;
  // What `check`'s index half found unresolved among the claims, by spec.
  std::vector<UnresolvedClaim> unresolved_claims;
  // The lint's findings over the committed records, in its order.
  std::vector<Violation> lint;
};

// The spec's page file name: its id when that is a plain, portable file
// name in small letters, else "spec~{position + 1}", which no plain id is.
std::string spec_page_name(const SpecRecord& record, size_t position);

// `commit` is HEAD's id as the caller resolved it, empty outside a git
// repository.
Result<ReportModel> build_report_model(const Config& config, const std::filesystem::path& root,
                                       std::string commit);

}  // namespace brackwell::report
