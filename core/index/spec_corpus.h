#pragma once
// The spec corpus as the codebase index sees it: for every spec whose
// frontmatter reads, its id, lifecycle, references and the units it claims,
// each with the relation that names it and whether it makes the spec an
// owner. One bad spec never fails the read; it is left out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/records/enums.h"
#include "core/refs/unit_ref.h"
#include "core/spec/frontmatter.h"
#include "core/spec/frontmatter_enums.h"
#include "core/support/command_error.h"
#include "core/support/worker_pool.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

struct UnitClaim {
  UnitRef unit;
  RelationKind source_field = RelationKind::Establishes;
  bool ownership = true;
  bool operator==(const UnitClaim&) const = default;
};

struct CorpusSpec {
  std::string id;
  Status status = Status::Draft;
  std::vector<std::string> depends_on;  // as written
  std::vector<std::string> amends;      // as written
  // establishes, extends, refines, co_authority, constrains, references,
  // then the partial supersessions.
  std::vector<UnitClaim> claims;
  std::optional<Implementation> implementation;
  bool operator==(const CorpusSpec&) const = default;
};

// A unit handed over by a partial supersession, and the spec it is taken from.
struct PartialSupersession {
  std::string superseded;  // the reference as written
  UnitRef unit;
  bool operator==(const PartialSupersession&) const = default;
};

// One parsed spec as the corpus keeps it, before the partial supersessions
// of the whole corpus are applied.
struct CorpusSpecReading {
  CorpusSpec spec;
  std::vector<PartialSupersession> partials;  // the units this spec takes over
};

// The reading of a frontmatter as parse_frontmatter gives it (references as
// written).
CorpusSpecReading read_corpus_spec(const Frontmatter& frontmatter);

// The corpus of the readings, in the order given, each partial supersession
// applied.
std::vector<CorpusSpec> assemble_spec_corpus(std::vector<CorpusSpecReading> readings);

// Every <specs_dir>/<entry>/spec.md that is a regular file, reads as UTF-8
// and parses, in entry-name order. A draft or approved spec that partially
// supersedes another for a unit takes that spec's ownership of the unit.
// Fails only when the specs directory cannot be listed. The specs are read
// and parsed on `pool`.
Result<std::vector<CorpusSpec>> read_spec_corpus(const Config& config,
                                                 const std::filesystem::path& root,
                                                 WorkerPool& pool = shared_worker_pool());

// A revision's corpus as its owners are computed from it: every spec.md
// whose frontmatter parses, or whose claims read though its other fields
// are in error (parse_frontmatter_claims), with the supersession map of
// those specs. A spec whose claims cannot be read owns nothing. Fails only
// when the specs directory cannot be listed.
struct ClaimCorpus {
  std::vector<CorpusSpec> specs;
  SupersessionMap supersession;
};
Result<ClaimCorpus> read_claim_corpus(const Config& config, const std::filesystem::path& root,
                                      WorkerPool& pool = shared_worker_pool());

}  // namespace brackwell
