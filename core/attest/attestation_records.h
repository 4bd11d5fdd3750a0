#pragma once
// The corpus and spec attestations and the records they are made of: one
// JSON value for each (members bytewise, absent optionals left out), the
// canonical bytes an attestationHash is taken over, the strict readers of a
// stored record (every member declared, once; the array form in declared
// order), and the debug texts that difference reports quote.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/unit_ref.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"
#include "core/support/record_reader.h"
#include "core/support/report_rows.h"  // LintVerdict

namespace brackwell {

inline constexpr std::string_view kAttestationSchemaVersion = "0.1.0";

struct ToolStamp {
  std::string name;
  std::string version;
  bool operator==(const ToolStamp&) const = default;
};

struct AttestedLifecycle {
  std::string status;
  std::optional<std::string> implementation;
  bool operator==(const AttestedLifecycle&) const = default;
};

struct AttestedUnit {
  UnitRef unit;
  std::optional<std::string> content_hash;  // absent: the unit did not resolve
  bool operator==(const AttestedUnit&) const = default;
};

struct CompileVerdict {
  bool ok = false;
  bool operator==(const CompileVerdict&) const = default;
};

// The shape of CompileVerdict, a type of its own for its name.
struct ResolutionVerdict {
  bool ok = false;
  bool operator==(const ResolutionVerdict&) const = default;
};

struct CoupleVerdict {
  bool ok = false;
  std::string index_hash;
  std::string join_hash;
  bool operator==(const CoupleVerdict&) const = default;
};

struct Verdicts {
  CompileVerdict compile;
  LintVerdict lint;
  std::optional<CoupleVerdict> couple;  // only for an attestation made with coupling
  bool operator==(const Verdicts&) const = default;
};

struct SpecVerdicts {
  CompileVerdict compile;
  ResolutionVerdict resolution;
  LintVerdict lint;
  bool operator==(const SpecVerdicts&) const = default;
};

struct CorpusAttestation {
  std::string schema_version;
  ToolStamp tool;
  std::string inputs_manifest_hash;
  std::string registry_hash;
  Verdicts verdicts;
  bool operator==(const CorpusAttestation&) const = default;
};

struct SpecAttestation {
  std::string schema_version;
  ToolStamp tool;
  std::string spec_id;
  std::string spec_source_hash;
  AttestedLifecycle lifecycle;
  std::vector<AttestedUnit> units;
  SpecVerdicts verdicts;
  bool operator==(const SpecAttestation&) const = default;
};

// Readers of the member records, also used by the authority snapshot.
ReadStatus read_value(ValueReader& r, ToolStamp& out);
ReadStatus read_value(ValueReader& r, LintVerdict& out);
ReadStatus read_value(ValueReader& r, AttestedUnit& out);

ReadResult<CorpusAttestation> deserialize_corpus_attestation(std::string_view bytes);
ReadResult<SpecAttestation> deserialize_spec_attestation(std::string_view bytes);

Json serialize_tool_stamp(const ToolStamp& tool);
Json serialize_lint_verdict(const LintVerdict& lint);
Json serialize_corpus_attestation(const CorpusAttestation& record);
Json serialize_spec_attestation(const SpecAttestation& record);

// The value printed canonically with one final line feed; a string that is
// not UTF-8 is an internal error.
Result<std::string> canonical_corpus_attestation_bytes(const CorpusAttestation& record);
Result<std::string> canonical_spec_attestation_bytes(const SpecAttestation& record);

// Same length, and position by position the same unit and content hash.
bool compare_attested_unit_lists(const std::vector<AttestedUnit>& a,
                                 const std::vector<AttestedUnit>& b);

// As in `AttestedLifecycle { status: "draft", implementation: None }`.
std::string debug_text(const AttestedLifecycle& lifecycle);
std::string debug_text(const SpecVerdicts& verdicts);

}  // namespace brackwell
