#pragma once
// Checking a stored attestation against the repository: the schema line,
// the version gate, the rebuild compared member by member, the check that
// the stored bytes are the canonical ones, and the digest a seal covers.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/attest/attestation_records.h"
#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell {

struct RecomputeMatch {
  bool operator==(const RecomputeMatch&) const = default;
};
struct VersionMismatch {
  std::string expected;  // the stored tool version
  std::string actual;    // this build's
  bool operator==(const VersionMismatch&) const = default;
};
struct ContentMismatch {
  std::vector<std::string> differences;  // never empty; stored value first in each pair
  bool operator==(const ContentMismatch&) const = default;
};
using RecomputeOutcome = std::variant<RecomputeMatch, VersionMismatch, ContentMismatch>;

inline constexpr std::string_view kNotCanonical = "bytes are not the canonical serialization";

// The top-level string `schemaVersion` of any JSON document; schema errors
// "invalid {kind}: {reason}" and "{kind} has no string schemaVersion, ...".
Result<std::string> check_record_has_schema_version(std::string_view bytes, std::string_view kind);

Result<void> check_corpus_attestation_schema(std::string_view version);
Result<void> check_spec_attestation_schema(std::string_view version);

// The differences of a stored record from a rebuilt one, in report order.
RecomputeOutcome diff_corpus_attestations(const CorpusAttestation& stored,
                                          const CorpusAttestation& rebuilt);
RecomputeOutcome diff_spec_attestations(const SpecAttestation& stored,
                                        const SpecAttestation& rebuilt);

// A stored record of another tool version is a VersionMismatch without
// reading the repository.
Result<RecomputeOutcome> recompute_corpus_attestation_diff(const Config& config,
                                                           const std::filesystem::path& root,
                                                           const CorpusAttestation& stored);
Result<RecomputeOutcome> recompute_spec_attestation_diff(const Config& config,
                                                         const std::filesystem::path& root,
                                                         const SpecAttestation& stored);

// A Match stays one only when the stored bytes are the record's canonical
// bytes; any other outcome is passed on unlooked at.
Result<RecomputeOutcome> check_corpus_attestation_canonical(RecomputeOutcome outcome,
                                                            const CorpusAttestation& stored,
                                                            std::string_view bytes);
Result<RecomputeOutcome> check_spec_attestation_canonical(RecomputeOutcome outcome,
                                                          const SpecAttestation& stored,
                                                          std::string_view bytes);
RecomputeOutcome check_canonical_bytes(std::string_view canonical, std::string_view stored);

// The SHA-256 of exactly the bytes read.
std::string digest_record_bytes(std::string_view bytes);

}  // namespace brackwell
