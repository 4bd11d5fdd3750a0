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
#include "core/spec/frontmatter_enums.h"
#include "core/support/command_error.h"
#include "core/support/worker_pool.h"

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

// Every <specs_dir>/<entry>/spec.md that is a regular file, reads as UTF-8
// and parses, in entry-name order. A draft or approved spec that partially
// supersedes another for a unit takes that spec's ownership of the unit.
// Fails only when the specs directory cannot be listed. The specs are read
// and parsed on `pool`.
Result<std::vector<CorpusSpec>> read_spec_corpus(const Config& config,
                                                 const std::filesystem::path& root,
                                                 WorkerPool& pool = shared_worker_pool());

}  // namespace brackwell
