#pragma once
// Building attestations from the repository's files as they are: the
// compiler, the lint rules and, where asked, a freshly computed codebase
// index, turned into a record with its canonical bytes and their hash.
// Nothing is written or printed; the same content gives the same bytes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/attest/attestation_records.h"
#include "core/compile/compiler.h"
#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"
#include "core/support/violation.h"

namespace brackwell {

// A record, its canonical bytes and attestationHash, the SHA-256 of them.
template <class Record>
struct Built {
  Record record;
  std::string bytes;
  std::string attestation_hash;
};

Result<Built<CorpusAttestation>> build_corpus_attestation(const Config& config,
                                                          const std::filesystem::path& root,
                                                          bool with_coupling);

// `reference` is a full id or a bare ordinal.
Result<Built<SpecAttestation>> build_spec_attestation(const Config& config,
                                                      const std::filesystem::path& root,
                                                      std::string_view reference);

// The SHA-256 of the spec file's normalised text; io error when it cannot
// be read as UTF-8.
Result<std::string> hash_spec_source(const std::filesystem::path& root, const SpecRecord& record);

struct SpecUnits {
  std::vector<AttestedUnit> units;  // the owning units, in the index's order
  bool resolved = true;             // false once a unit has no location
};

// A location that is not a directory and is not UTF-8 text is refused; any
// other read failure, and a location that leads out of the repository
// through a link, is an io error.
Result<SpecUnits> hash_spec_units(const Config& config, const std::filesystem::path& root,
                                  std::string_view spec_id, const CodebaseIndex& index);

Result<Built<SpecAttestation>> assemble_spec_attestation(
    const Config& config, const CompiledCorpus& corpus, const SpecRecord& record,
    std::string spec_source_hash, SpecUnits units, const std::vector<Violation>& findings);

// The findings as a canonical JSON array with one final line feed.
Result<std::string> canonical_findings_bytes(const std::vector<Violation>& findings);

// No finding of severity error or warning.
bool lint_findings_ok(const std::vector<Violation>& findings);

// ok as lint_findings_ok, findingsHash over the canonical bytes.
Result<LintVerdict> make_lint_verdict(const std::vector<Violation>& findings);

}  // namespace brackwell
