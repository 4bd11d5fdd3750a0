/*
 * Decides whether a stored attestation still holds for the repository. The recompute functions
 * first compare the stored tool version with the running one, then rebuild the record from the
 * files and hand both to the matching diff function, which names what changed. The resulting
 * outcome then goes, with the stored record and its raw bytes, to the canonical check, which can
 * only turn a match into a mismatch. The schema checks work apart from this, on the version text
 * alone. Nothing is kept between calls.
 */
#include "core/attest/attestation_check.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/attest/attestation_build.h"
#include "core/support/hash.h"
#include "core/support/json_reader.h"
#include "core/support/schema_version.h"

namespace brackwell {
namespace {

std::string_view bool_text(bool value) {
  return value ? "true" : "false";
}

// "{name} ({stored} -> {rebuilt})" when the two differ.
template <class T, class Show>
void add_pair_difference(std::vector<std::string>& out, std::string_view name, const T& stored,
                         const T& rebuilt, Show show) {
  // Needs only operator== of the type, and calls show only when the values differ. For specId with
  // stored a-1 and rebuilt a-2 the entry is "specId (a-1 -> a-2)".
  if (!(stored == rebuilt))
    out.push_back(fmt::format("{} ({} -> {})", name, show(stored), show(rebuilt)));
}

void add_text_difference(std::vector<std::string>& out, std::string_view name,
                         const std::string& stored, const std::string& rebuilt) {
  // The trailing return type makes the lambda hand back a reference, so the strings are not copied
  // just to be formatted.
  add_pair_difference(out, name, stored, rebuilt,
                      [](const std::string& s) -> const std::string& { return s; });
}

void add_flag_difference(std::vector<std::string>& out, std::string_view name, bool stored,
                         bool rebuilt) {
  add_pair_difference(out, name, stored, rebuilt, bool_text);
}

// Keeps the rule that a ContentMismatch is never empty: no differences become a RecomputeMatch
// instead.
RecomputeOutcome outcome_of(std::vector<std::string> differences) {
  if (differences.empty()) return RecomputeMatch{};
  return ContentMismatch{std::move(differences)};
}

// Looks at the version only. A differing tool name passes this gate and is reported by the diff
// functions as a content difference.
std::optional<VersionMismatch> version_mismatch(const ToolStamp& tool) {
  if (tool.version == kRunningVersion) return std::nullopt;
  return VersionMismatch{tool.version, std::string(kRunningVersion)};
}

// Linear search that returns the first match, or null when there is none. The pointer leads into
// the vector passed in, so it holds only while that vector lives and is not changed.
const AttestedUnit* find_unit(const std::vector<AttestedUnit>& units, const UnitRef& unit) {
  auto found = std::find_if(units.begin(), units.end(),
                            [&](const AttestedUnit& u) { return compare_unit_refs(u.unit, unit); });
  return found == units.end() ? nullptr : &*found;
}

// Matches units by reference, not by position. Stored [A, B] against rebuilt [B, C] reports
// "units[A] is gone" and then "units[C] is new"; B is named only if its hash changed. Order alone
// yields no entry here.
void add_unit_differences(std::vector<std::string>& out, const std::vector<AttestedUnit>& stored,
                          const std::vector<AttestedUnit>& rebuilt) {
  for (const AttestedUnit& unit : stored) {
    const AttestedUnit* match = find_unit(rebuilt, unit.unit);
    if (!match) {
      out.push_back(fmt::format("units[{}] is gone", describe_unit_ref(unit.unit)));
    } else if (match->content_hash != unit.content_hash) {
      // The hashes are optionals, so a unit that resolved on one side only also lands here.
      out.push_back(fmt::format("units[{}].contentHash", describe_unit_ref(unit.unit)));
    }
  }
  for (const AttestedUnit& unit : rebuilt)
    if (!find_unit(stored, unit.unit))
      out.push_back(fmt::format("units[{}] is new", describe_unit_ref(unit.unit)));
}

// Used both to decide on a match and to decide whether verdicts are printed, so the two cannot
// disagree.
bool same_spec_verdicts(const SpecVerdicts& a, const SpecVerdicts& b) {
  return a.compile.ok == b.compile.ok && a.resolution.ok == b.resolution.ok &&
         a.lint.ok == b.lint.ok && a.lint.findings_hash == b.lint.findings_hash;
}

template <class Record, class Canonical>
Result<RecomputeOutcome> check_canonical(RecomputeOutcome outcome, const Record& stored,
                                         std::string_view bytes, Canonical canonical) {
  // Bytes are compared only after the content has matched, so a more telling mismatch is never
  // replaced by the one about serialization.
  if (!std::holds_alternative<RecomputeMatch>(outcome)) return outcome;
  auto expected = canonical(stored);
  if (!expected) return fail(std::move(expected.error()));
  return check_canonical_bytes(*expected, bytes);
}

}  // namespace

Result<std::string> check_record_has_schema_version(std::string_view bytes, std::string_view kind) {
  // Parsed as loose JSON, not with the strict record readers, so that the version can be read from
  // a document whose other members those readers would refuse.
  Json document;
  if (ReadStatus read = parse_json_document(bytes, document); !read)
    return fail(CommandError::schema(fmt::format("invalid {}: {}", kind, read.message())));
  if (document.is_object()) {
    auto version = document.find("schemaVersion");
    if (version != document.end() && version->is_string()) return version->get<std::string>();
  }
  // Reached by a document that is not an object, by a missing schemaVersion and by one that is not
  // a string. A record in the array form therefore ends here too, although the strict readers know
  // that form.
  return fail(CommandError::schema(
      fmt::format("{} has no string schemaVersion, so its schema line cannot be checked", kind)));
}

Result<void> check_corpus_attestation_schema(std::string_view version) {
  return check_schema_version(kAttestationSchema, version);
}

Result<void> check_spec_attestation_schema(std::string_view version) {
  return check_schema_version(kSpecAttestationSchema, version);
}

// Compares member by member with no final check of the whole, so a member added to
// CorpusAttestation goes unnoticed until it gets a line here. The order of the lines is the order
// of the report.
RecomputeOutcome diff_corpus_attestations(const CorpusAttestation& stored,
                                          const CorpusAttestation& rebuilt) {
  std::vector<std::string> out;
  add_text_difference(out, "schemaVersion", stored.schema_version, rebuilt.schema_version);
  // tool.version is not compared here; the recompute function has already dealt with it before it
  // rebuilds.
  add_text_difference(out, "tool.name", stored.tool.name, rebuilt.tool.name);
  // Hash differences carry a short reason in place of the two digests, which would tell a reader
  // nothing about the cause.
  if (stored.inputs_manifest_hash != rebuilt.inputs_manifest_hash)
    out.emplace_back("inputsManifestHash (corpus inputs changed)");
  if (stored.registry_hash != rebuilt.registry_hash)
    out.emplace_back("registryHash (compiled registry changed)");
  add_flag_difference(out, "verdicts.compile.ok", stored.verdicts.compile.ok,
                      rebuilt.verdicts.compile.ok);
  add_flag_difference(out, "verdicts.lint.ok", stored.verdicts.lint.ok, rebuilt.verdicts.lint.ok);
  if (stored.verdicts.lint.findings_hash != rebuilt.verdicts.lint.findings_hash)
    out.emplace_back("verdicts.lint.findingsHash (lint findings changed)");
  // Compared only when both records hold it. The recompute function asks the rebuild for coupling
  // exactly when the stored record has it.
  if (stored.verdicts.couple && rebuilt.verdicts.couple) {
    const CoupleVerdict& was = *stored.verdicts.couple;
    const CoupleVerdict& now = *rebuilt.verdicts.couple;
    add_flag_difference(out, "verdicts.couple.ok", was.ok, now.ok);
    if (was.index_hash != now.index_hash)
      out.emplace_back("verdicts.couple.indexHash (code index changed)");
    if (was.join_hash != now.join_hash) out.emplace_back("verdicts.couple.joinHash");
  }
  return outcome_of(std::move(out));
}

Result<RecomputeOutcome> recompute_corpus_attestation_diff(const Config& config,
                                                           const std::filesystem::path& root,
                                                           const CorpusAttestation& stored) {
  if (auto mismatch = version_mismatch(stored.tool)) return *mismatch;
  auto built = build_corpus_attestation(config, root, stored.verdicts.couple.has_value());
  // A rebuild that fails is returned as an error, not as a mismatch, since it says nothing about
  // the stored content.
  if (!built) return fail(std::move(built.error()));
  return diff_corpus_attestations(stored, built->record);
}

RecomputeOutcome diff_spec_attestations(const SpecAttestation& stored,
                                        const SpecAttestation& rebuilt) {
  // The match is decided on the whole record first, including tool.version and the order of units,
  // which the named differences below do not cover.
  if (stored.schema_version == rebuilt.schema_version && stored.tool == rebuilt.tool &&
      stored.spec_id == rebuilt.spec_id && stored.spec_source_hash == rebuilt.spec_source_hash &&
      stored.lifecycle == rebuilt.lifecycle &&
      compare_attested_unit_lists(stored.units, rebuilt.units) &&
      same_spec_verdicts(stored.verdicts, rebuilt.verdicts))
    return RecomputeMatch{};

  std::vector<std::string> out;
  add_text_difference(out, "schemaVersion", stored.schema_version, rebuilt.schema_version);
  add_text_difference(out, "tool.name", stored.tool.name, rebuilt.tool.name);
  add_text_difference(out, "specId", stored.spec_id, rebuilt.spec_id);
  if (stored.spec_source_hash != rebuilt.spec_source_hash)
    out.emplace_back("specSourceHash (the spec's own text changed)");
  add_pair_difference(out, "lifecycle", stored.lifecycle, rebuilt.lifecycle,
                      [](const AttestedLifecycle& l) { return debug_text(l); });
  add_unit_differences(out, stored.units, rebuilt.units);
  if (!same_spec_verdicts(stored.verdicts, rebuilt.verdicts)) {
    out.push_back(fmt::format("verdicts ({} -> {})", debug_text(stored.verdicts),
                              debug_text(rebuilt.verdicts)));
  }
  // Reached when the test above failed but no line named the cause: stored units [A, B] against
  // rebuilt [B, A] with equal hashes, for example. Without it the mismatch would carry an empty
  // list.
  if (out.empty()) out.emplace_back("an unnamed member");
  return ContentMismatch{std::move(out)};
}

Result<RecomputeOutcome> recompute_spec_attestation_diff(const Config& config,
                                                         const std::filesystem::path& root,
                                                         const SpecAttestation& stored) {
  if (auto mismatch = version_mismatch(stored.tool)) return *mismatch;
  // The spec is looked up again by its stored id, so the result depends on that id still being
  // found in the repository.
  auto built = build_spec_attestation(config, root, stored.spec_id);
  if (!built) return fail(std::move(built.error()));
  return diff_spec_attestations(stored, built->record);
}

Result<RecomputeOutcome> check_corpus_attestation_canonical(RecomputeOutcome outcome,
                                                            const CorpusAttestation& stored,
                                                            std::string_view bytes) {
  return check_canonical(std::move(outcome), stored, bytes, canonical_corpus_attestation_bytes);
}

Result<RecomputeOutcome> check_spec_attestation_canonical(RecomputeOutcome outcome,
                                                          const SpecAttestation& stored,
                                                          std::string_view bytes) {
  return check_canonical(std::move(outcome), stored, bytes, canonical_spec_attestation_bytes);
}

// A byte for byte comparison: a stored record with other spacing or without the final line feed is
// a mismatch even though it reads back to the same members.
RecomputeOutcome check_canonical_bytes(std::string_view canonical, std::string_view stored) {
  if (canonical == stored) return RecomputeMatch{};
  return ContentMismatch{{std::string(kNotCanonical)}};
}

// Taken over the raw text without parsing, so two records with equal members but different spacing
// have different digests.
std::string digest_record_bytes(std::string_view bytes) {
  return sha256_hex(bytes);
}

}  // namespace brackwell
