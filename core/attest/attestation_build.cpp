/*
 * Builds the attestation records for a whole corpus or for one spec: hashes of the inputs together
 * with the verdicts of compile, lint and, as the case may be, coupling or unit resolution. Both
 * builders compile the corpus first and refuse claims that lead out of the root before they go on
 * to hash sources and units or run lint. Large intermediate results are emptied once their last
 * value has been taken, so the order of the steps matters. Each path ends in finish_built, which
 * pairs the record with its canonical bytes and their hash. The first failure ends the build.
 */
#include "core/attest/attestation_build.h"

#include "core/attest/claimed_links.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/index/freshness.h"
#include "core/index/index_build.h"
#include "core/lint/lint.h"
#include "core/spec/spec_id.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"
#include "core/support/utf8.h"
#include "core/workspace/governed_files.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

ToolStamp this_tool(const Config& config) {
  return ToolStamp{config.branding.compiler_id, std::string(kRunningVersion)};
}

template <class Record, class Canonical>
Result<Built<Record>> finish_built(Record record, Canonical canonical) {
  // The hash is taken over the very bytes that are returned, before they are moved, so record,
  // bytes and hash of a Built agree.
  auto bytes = canonical(record);
  if (!bytes) return fail(std::move(bytes.error()));
  std::string hash = sha256_hex(*bytes);
  return Built<Record>{std::move(record), std::move(*bytes), std::move(hash)};
}

CoupleVerdict make_couple_verdict(const CodebaseIndex& index, const std::string& registry_hash) {
  CoupleVerdict couple;
  // Only unresolved-unit codes among the index errors make the verdict fail; other index errors
  // leave it ok.
  couple.ok = std::none_of(index.diagnostics.errors.begin(), index.diagnostics.errors.end(),
                           [](const Diagnostic& d) { return is_unresolved_unit_code(d.code); });
  couple.index_hash = index.build.content_hash;
  // Hashes the text "registry hash:index hash", which ties this verdict to one pair of registry
  // and index: a change in either changes the join.
  couple.join_hash = sha256_hex(registry_hash + ":" + couple.index_hash);
  return couple;
}

// Reads one file a unit stands for.
class UnitReader {
 public:
  // Keeps references to root and unit and a view of the spec id, so all three must outlive the
  // reader.
  UnitReader(const fs::path& root, std::string_view spec_id, const UnitRef& unit)
      : root_(root), spec_id_(spec_id), unit_(unit) {}

  // A refused failure means the content was read but is not acceptable; the default is an I/O
  // error. Both name the spec and the unit, so the message can be traced to a claim.
  CommandError failure(const fs::path& path, std::string_view reason, bool refused = false) const {
    std::string message = fmt::format("read {} for spec '{}' unit {}: {}", path.string(), spec_id_,
                                      describe_unit_ref(unit_), reason);
    return refused ? CommandError::refused(std::move(message))
                   : CommandError::io(std::move(message));
  }

  // The claims were judged before anything was read; a location the index
  // resolved a symbol to is judged here, by the same rule.
  Result<void> refuse_escape(const std::string& file) const {
    return refuse_escaping_link_on_path(root_, file);
  }

  Result<std::string> read(const fs::path& path) const {
    std::string bytes;
    if (auto read = read_file_bytes_text(path, bytes); !read)
      return fail(failure(path, read.error()));
    return bytes;
  }

 private:
  const fs::path& root_;
  std::string_view spec_id_;
  const UnitRef& unit_;
};

// The entries of one location: the walked content of a directory, or the
// text of a file.
// A symbol's or module's location that is not text is a file an
// `include_bytes!` brings in: it counts by the digest of its bytes, as a
// directory's member does. A file unit must hold text.
Result<void> add_location_entries(const Config& config, const fs::path& root,
                                  const UnitReader& reader, const std::string& file,
                                  bool binary_allowed, std::vector<CorpusFile>& entries) {
  const fs::path joined = root / file;
  // Must come before the directory test and the read below, since both of those follow links.
  if (auto inside = reader.refuse_escape(file); !inside) return inside;
  std::error_code ec;
  // With ec given, a path that cannot be examined counts as no directory and falls through to the
  // file read, which reports the failure.
  if (fs::is_directory(joined, ec)) {
    std::vector<GovernedEntry> walked =
        collect_governed_files(joined, root, config.index.resolver_exclusions, config.layout);
    if (walked.empty()) {
      // A directory in which the walk finds nothing still adds its path with empty text, so the
      // unit's digest covers the fact that it was claimed.
      entries.push_back({to_repo_relative(root, joined), ""});
      return {};
    }
    for (GovernedEntry& item : walked) {
      std::string path = to_repo_relative(root, item.path);
      // A link counts by its target text and is not read through, so a change in the file it
      // points to does not show in this entry.
      if (item.is_link) {
        entries.push_back({std::move(path), std::move(item.target)});
        continue;
      }
      auto bytes = reader.read(item.path);
      if (!bytes) return fail(std::move(bytes.error()));
      // Bytes that are not UTF-8 are replaced by a pin of their digest, so the entry holds text
      // either way. For members of a directory this happens whatever binary_allowed says.
      if (!is_valid_utf8(*bytes)) *bytes = sha256_pin(sha256_hex(*bytes));
      entries.push_back({std::move(path), std::move(*bytes)});
    }
    return {};
  }
  auto text = reader.read(joined);
  if (!text) return fail(std::move(text.error()));
  if (!is_valid_utf8(*text)) {
    if (!binary_allowed)
      return fail(reader.failure(joined, "stream did not contain valid UTF-8", true));
    *text = sha256_pin(sha256_hex(*text));
  }
  entries.push_back({file, std::move(*text)});
  return {};
}

}  // namespace

// The order of the findings is kept, so the same findings in another order give other bytes and
// another hash. No findings give an empty array, which is hashed like any other list.
Result<std::string> canonical_findings_bytes(const std::vector<Violation>& findings) {
  Json list = Json::array();
  for (const Violation& finding : findings) list.push_back(violation_to_json(finding));
  return render_pretty_json(list);
}

// Warnings fail the verdict just as errors do; findings of any other severity do not, though they
// still count in the findings hash.
bool lint_findings_ok(const std::vector<Violation>& findings) {
  return std::none_of(findings.begin(), findings.end(), [](const Violation& v) {
    return v.severity == Severity::Error || v.severity == Severity::Warning;
  });
}

Result<LintVerdict> make_lint_verdict(const std::vector<Violation>& findings) {
  auto bytes = canonical_findings_bytes(findings);
  if (!bytes) return fail(std::move(bytes.error()));
  return LintVerdict{lint_findings_ok(findings), sha256_hex(*bytes)};
}

// Coupling is optional: without it no index is built and verdicts.couple is left as the record was
// created.
Result<Built<CorpusAttestation>> build_corpus_attestation(const Config& config,
                                                          const fs::path& root,
                                                          bool with_coupling) {
  auto corpus = compile_corpus(root, config);
  if (!corpus) return fail(std::move(corpus.error()));
  if (auto inside = refuse_claims_led_out(root, corpus->document.specs); !inside)
    return fail(std::move(inside.error()));
  CorpusAttestation record;
  record.schema_version = std::string(kAttestationSchemaVersion);
  record.tool = this_tool(config);
  record.inputs_manifest_hash = corpus->document.build.content_hash;
  // Hashes the rendered document, which is why this builder compiles with the default options, and
  // must run before the corpus is emptied below.
  record.registry_hash = sha256_hex(corpus->document_text);
  record.verdicts.compile.ok = corpus->passed;
  *corpus = CompiledCorpus{};  // nothing more is read of it

  auto findings = run_lint_rules(root, config);
  if (!findings) return fail(std::move(findings.error()));
  auto lint = make_lint_verdict(*findings);
  if (!lint) return fail(std::move(lint.error()));
  record.verdicts.lint = std::move(*lint);

  if (with_coupling) {
    auto index = build_codebase_index(config, root);
    if (!index) return fail(std::move(index.error()));
    record.verdicts.couple = make_couple_verdict(index->index, record.registry_hash);
  }
  return finish_built(std::move(record), canonical_corpus_attestation_bytes);
}

Result<Built<SpecAttestation>> build_spec_attestation(const Config& config, const fs::path& root,
                                                      std::string_view reference) {
  CompileOptions options;
  // A spec's record takes no hash of the whole document, so the rendered text is not asked for.
  options.document_text = false;
  auto corpus = compile_corpus(root, config, options);
  if (!corpus) return fail(std::move(corpus.error()));
  const std::vector<SpecRecord>& specs = corpus->document.specs;
  if (auto inside = refuse_claims_led_out(root, specs); !inside)
    return fail(std::move(inside.error()));
  auto id = resolve_spec_ref(reference, specs);
  if (!id) return fail(std::move(id.error()));
  // This reference points into the corpus, so the corpus has to stay intact until the assembly at
  // the end; only the index can be dropped earlier.
  const SpecRecord& record =
      *std::find_if(specs.begin(), specs.end(), [&](const SpecRecord& r) { return r.id == *id; });
  auto source_hash = hash_spec_source(root, record);
  if (!source_hash) return fail(std::move(source_hash.error()));
  auto index = build_codebase_index(config, root);
  if (!index) return fail(std::move(index.error()));
  // Needs the index, which is emptied right after, so unit hashing cannot move below the lint run.
  auto units = hash_spec_units(config, root, record.id, index->index);
  if (!units) return fail(std::move(units.error()));
  *index = IndexBuildOutput{};
  auto findings = run_lint_rules(root, config);
  if (!findings) return fail(std::move(findings.error()));
  return assemble_spec_attestation(config, *corpus, record, std::move(*source_hash),
                                   std::move(*units), *findings);
}

Result<std::string> hash_spec_source(const fs::path& root, const SpecRecord& record) {
  auto text = read_utf8_file(root / record.spec_path);
  if (!text) return fail(std::move(text.error()));
  // The hash covers the normalized text, not the raw bytes of the file; a comparison elsewhere
  // must normalize in the same way.
  return sha256_hex(normalize_text(*text));
}

Result<SpecUnits> hash_spec_units(const Config& config, const fs::path& root,
                                  std::string_view spec_id, const CodebaseIndex& index) {
  SpecUnits out;
  const auto& mappings = index.traceability.mappings;
  auto mapping = std::find_if(mappings.begin(), mappings.end(),
                              [&](const TraceMapping& m) { return m.spec_id == spec_id; });
  // A spec without a mapping is no failure: it has no units, and resolved keeps its initial value.
  if (mapping == mappings.end()) return out;
  for (const ResolvedUnit& unit : mapping->resolved_units) {
    // Units the spec refers to without owning are neither listed nor able to make the resolution
    // verdict fail.
    if (!unit.ownership) continue;
    if (unit.locations.empty()) {
      out.units.push_back({unit.unit, std::nullopt});
      // One owned unit without a location settles this for the whole spec, as nothing sets it
      // back. The unit is still listed, without a digest, and the loop goes on to the rest.
      out.resolved = false;
      continue;
    }
    const UnitReader reader(root, spec_id, unit.unit);
    const bool binary_allowed =
        unit.unit.kind == UnitKind::Symbol || unit.unit.kind == UnitKind::Module;
    // Gathers the entries of all locations, so a unit found in two files gets one digest over
    // both.
    std::vector<CorpusFile> entries;
    for (const ResolvedLocation& location : unit.locations) {
      if (auto added =
              add_location_entries(config, root, reader, location.file, binary_allowed, entries);
          !added)
        return fail(std::move(added.error()));
    }
    out.units.push_back({unit.unit, digest_corpus_files(std::move(entries))});
  }
  return out;
}

Result<Built<SpecAttestation>> assemble_spec_attestation(
    const Config& config, const CompiledCorpus& corpus, const SpecRecord& record,
    std::string spec_source_hash, SpecUnits units, const std::vector<Violation>& findings) {
  std::vector<Violation> slice;
  // The lint verdict of a spec covers findings on its own source file only; a finding without a
  // path belongs to no spec and is dropped here.
  for (const Violation& finding : findings)
    if (finding.path && *finding.path == record.spec_path) slice.push_back(finding);
  auto lint = make_lint_verdict(slice);
  if (!lint) return fail(std::move(lint.error()));

  SpecAttestation out;
  out.schema_version = std::string(kAttestationSchemaVersion);
  out.tool = this_tool(config);
  out.spec_id = record.id;
  out.spec_source_hash = std::move(spec_source_hash);
  out.lifecycle.status = std::string(name_of(record.status));
  if (record.implementation)
    out.lifecycle.implementation = std::string(name_of(*record.implementation));
  out.units = std::move(units.units);
  const auto& violations = corpus.document.validation.violations;
  out.verdicts.compile.ok =
      std::none_of(violations.begin(), violations.end(), [&](const Violation& v) {
        // Same rule for compile errors: one without a path, or on another spec's file, does not
        // fail this spec.
        return v.severity == Severity::Error && v.path && *v.path == record.spec_path;
      });
  // Still valid after the move above, which took only the list of units out of the struct.
  out.verdicts.resolution.ok = units.resolved;
  out.verdicts.lint = std::move(*lint);
  return finish_built(std::move(out), canonical_spec_attestation_bytes);
}

}  // namespace brackwell
