/*
 * Checks a stored attestation or snapshot by recomputing it from the repository, by verifying its
 * seal against a public key, or both. run_verify_attestation settles which record is meant and
 * where it lies, and pairs it with a RecordKind, a table of functions for that type. verify_record
 * then takes any kind through the same steps: read, check the schema version, parse, recompute,
 * check the seal. Results gather in a JSON report or in HeldLines and are printed at the end, with
 * code 1 if either check did not hold.
 */
#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/runners.h"
#include "core/attest/attestation_check.h"
#include "core/attest/seal.h"
#include "core/attest/snapshot_check.h"
#include "core/config/config.h"
#include "core/spec/spec_id.h"
#include "core/support/dir_entries.h"
#include "core/support/file_text.h"
#include "core/support/stdout.h"
#include "core/support/text.h"
#include "core/support/verdict.h"
#include "core/workspace/link_guard.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// How one kind of stored record is found, read and checked.
template <class Record>
struct RecordKind {
  std::string word;            // in a parse failure
  std::string attest_command;  // what writes the record
  std::string seal_command;    // what writes its seal
  // Judges the schema version alone, before read is tried on the bytes.
  Result<void> (*gate)(std::string_view version);
  ReadResult<Record> (*read)(std::string_view bytes);
  // Compares the parsed record with what the repository gives now. A difference is an outcome,
  // while an error means that no comparison could be made.
  Result<RecomputeOutcome> (*recompute)(const Config&, const fs::path&, const Record&);
  // Takes over the recompute's outcome and returns the one to report. It also gets the raw bytes,
  // because the parsed record no longer shows how the file was written.
  Result<RecomputeOutcome> (*canonical)(RecomputeOutcome, const Record&, std::string_view);
  // Run on the record once it is read; empty for no check.
  std::function<Result<void>(const Record&, const fs::path&)> check_read;
};

Result<std::string> read_record_with_hint(const fs::path& path, std::string_view word,
                                          std::string_view command) {
  std::string bytes;
  // The message names the file and the command that creates it, because the usual cause is a
  // record that was not written yet. The reader's own error comes last.
  if (auto read = read_file_bytes_text(path, bytes); !read) {
    return fail(CommandError::io(fmt::format("read {} {} (run `{}` first?): {}", word,
                                             path.string(), command, read.error())));
  }
  return bytes;
}

CommandError invalid_document(std::string_view word, const fs::path& path,
                              std::string_view reason) {
  return CommandError::schema(fmt::format("invalid {} {}: {}", word, path.string(), reason));
}

Result<LedgerSeal> load_seal(const fs::path& path, std::string_view command) {
  auto bytes = read_record_with_hint(path, "seal", command);
  if (!bytes) return fail(std::move(bytes.error()));
  ReadResult<LedgerSeal> seal = deserialize_ledger_seal(*bytes);
  if (!seal) return fail(invalid_document("seal", path, seal.error()));
  return std::move(*seal);
}

// A stored spec id as given, or the one stored spec attestation it names.
Result<std::string> resolve_stored_spec(const std::string& value, const fs::path& by_spec_dir) {
  // The value becomes part of a file name, so anything that could leave the directory is refused:
  // "../x" fails on its slash. The length 3 is needed because the literal contains a NUL, at which
  // a view made without a length would stop.
  if (value.empty() || value == "." || value == ".." ||
      value.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return fail(CommandError::usage(fmt::format(
        "verify-attestation --spec '{}' is not a spec id: an id is one path segment, and "
        "pointing at another file is what --attestation is for",
        value)));
  }
  std::vector<std::string> ids;
  for (const DirEntry& entry : read_dir_entries(by_spec_dir.string())) {
    std::string name = decode_utf8_lossy(entry.name);
    // Cuts the five characters of ".json", so a file "abc.json" offers the id "abc". Other
    // entries, such as names with another ending, are passed over.
    if (name.ends_with(".json")) ids.push_back(name.substr(0, name.size() - 5));
  }
  SpecRefMatch match = match_spec_ref_in_list(value, ids);
  if (auto* resolved = std::get_if<SpecRefResolved>(&match)) return std::move(resolved->id);
  // A reference that fits several stored specs is refused with the candidates, since picking one
  // could verify a record the user did not mean.
  if (auto* ambiguous = std::get_if<SpecRefAmbiguous>(&match))
    return fail(ambiguous_spec_ref_error(value, ambiguous->ids));
  // With no match the value is kept as it is. Reading the file made from it then fails with the
  // hint naming the command to run.
  return value;
}

// A record of another spec put in this one's place is no attestation of it,
// however well it reproduces and whoever sealed it.
Result<void> check_attested_spec(const SpecAttestation& record, const std::string& resolved,
                                 const fs::path& path) {
  // Matches against a list holding just the record's own id, so the rule that resolved the user's
  // reference also decides here, and not plain string equality.
  if (std::holds_alternative<SpecRefResolved>(match_spec_ref_in_list(resolved, {record.spec_id})))
    return {};
  return fail(CommandError::not_found(
      fmt::format("an attestation of spec '{}' at {}: the record there attests spec '{}' instead",
                  resolved, path.string(), escape_control_characters(record.spec_id))));
}

// The text of a verification, held until its outcome is known: a reader who
// stops after the first line must still get the outcome of both checks.
class HeldLines {
 public:
  // The flag stored with the line says whether it goes to standard error. One list for both
  // streams keeps the order in which the lines were added.
  void out(std::string line) { lines_.emplace_back(false, std::move(line)); }
  void err(std::string line) { lines_.emplace_back(true, std::move(line)); }
  void print(int status) const {
    // The status comes first, so a pipe closed during the lines below cannot change it. The lines
    // are not cleared, so print is meant to be called once.
    settle_exit_status(status);
    for (const auto& [to_stderr, line] : lines_) {
      if (to_stderr) {
        print_error_line(line);
      } else {
        print_line_text(line);
      }
    }
  }

 private:
  std::vector<std::pair<bool, std::string>> lines_;
};

void report_outcome(const RecomputeOutcome& outcome, bool json, Json& report, HeldLines& text) {
  // Under json the outcome goes into report and text stays empty; otherwise it is the other way
  // round. The caller decides the exit code, not this function.
  if (const auto* version = std::get_if<VersionMismatch>(&outcome)) {
    if (json) {
      report["outcome"] = "versionMismatch";
      report["expected"] = version->expected;
      report["actual"] = version->actual;
      return;
    }
    // The expected version comes from the record and could hold control characters, so it is
    // escaped. The actual one is this tool's own.
    const std::string expected = escape_control_characters(version->expected);
    text.err(fmt::format(
        "recompute: VERSION MISMATCH (attested under {}, this tool is {}); recompute under {} to "
        "verify",
        expected, version->actual, expected));
  } else if (const auto* content = std::get_if<ContentMismatch>(&outcome)) {
    if (json) {
      report["outcome"] = "contentMismatch";
      report["differences"] = content->differences;
      return;
    }
    text.err(fmt::format("recompute: CONTENT MISMATCH ({} field(s) diverged):",
                         content->differences.size()));
    // The differences may quote content of the record, so they are escaped one by one before they
    // reach the terminal.
    for (const std::string& difference : content->differences)
      text.err("  - " + escape_control_characters(difference));
  } else if (json) {
    report["outcome"] = "match";
  } else {
    text.out("recompute: MATCH (the corpus reproduces this attestation)");
  }
}

// The signer named is the key the seal verified with: the seal's keyId is
// not signed, so it is shown only as the sealer's label.
void report_seal(SealCheck checked, const LedgerSeal& seal, const Ed25519PublicKey& key, bool json,
                 Json& report, HeldLines& text) {
  const std::string key_hex = encode_seal_hex(key);
  std::string reason;
  // An empty reason stands for a valid seal in the text branches below, so any new failing
  // SealCheck value must set one here or it would be printed as VALID.
  if (checked == SealCheck::SignatureFails) {
    reason = "the seal does not verify against the supplied public key";
  } else if (checked == SealCheck::KeyIdNamesAnotherKey) {
    // The dereference relies on check_seal giving this result only when the keyId can be read as a
    // key.
    reason = fmt::format("the seal's keyId names key {}, but the signature was made by key {}",
                         encode_seal_hex(*key_named_by_key_id(seal.key_id)), key_hex);
  }
  if (json) {
    // keyId is what the seal claims and publicKey is what the signature was checked with; keeping
    // both lets a reader see when they differ.
    Json signature = {
        {"valid", checked == SealCheck::Valid}, {"keyId", seal.key_id}, {"publicKey", key_hex}};
    if (!reason.empty()) signature["reason"] = reason;
    report["signature"] = std::move(signature);
  } else if (!reason.empty()) {
    // The text form prints a failed seal on standard error, as report_outcome does for a mismatch.
    text.err(fmt::format("signature: INVALID ({})", reason));
  } else if (key_named_by_key_id(seal.key_id)) {
    // The seal is valid and its keyId names a key, so that must be the key already shown, and no
    // separate label is needed.
    text.out(fmt::format("signature: VALID (sealed by key {})", key_hex));
  } else {
    text.out(
        fmt::format("signature: VALID (sealed by key {}; keyId '{}' is the sealer's unsigned "
                    "label)",
                    key_hex, escape_quoted(seal.key_id)));
  }
}

// At least one of recompute and signature is true when this is built. public_key may still be
// missing with signature set; verify_record refuses that once the recompute is done.
struct VerifyRequest {
  bool recompute = false;
  bool signature = false;
  std::optional<fs::path> public_key;
  std::optional<fs::path> seal;
  bool json = false;
};

// The steps are ordered so that each relies on the one before: nothing is parsed until its schema
// version is accepted, and nothing is compared until it has parsed and passed the kind's own
// check. The same bytes serve the parser, the canonical check and the seal.
template <class Record>
RunResult verify_record(const RecordKind<Record>& kind, const Config& config, const fs::path& root,
                        const fs::path& path, const VerifyRequest& request) {
  auto bytes = read_record_with_hint(path, "attestation", kind.attest_command);
  if (!bytes) return fail(std::move(bytes.error()));
  // Taken from the raw bytes, so a record of another schema version gets the gate's message and
  // not a confusing parse error.
  auto version = check_record_has_schema_version(*bytes, "attestation");
  if (!version) return fail(std::move(version.error()));
  if (auto gated = kind.gate(*version); !gated) return fail(std::move(gated.error()));
  ReadResult<Record> record = kind.read(*bytes);
  if (!record) return fail(invalid_document(kind.word, path, record.error()));
  // An empty std::function tests false, which is how kinds without such a check skip it.
  if (kind.check_read)
    if (auto checked = kind.check_read(*record, path); !checked)
      return fail(std::move(checked.error()));

  Json report = Json::object();
  // The checks below only ever raise this to 1, so a valid seal cannot hide a content mismatch:
  // recompute differs, signature valid, code is still 1.
  uint8_t code = 0;
  HeldLines text;
  // What the recompute said is printed before a failure of the signature check.
  auto failed = [&](CommandError error) -> RunResult {
    // The held lines are printed under the error's own exit code, not under code. With json there
    // are no held lines, and the partial report is dropped because no verdict is printed.
    text.print(exit_code(error));
    return fail(std::move(error));
  };
  if (request.recompute) {
    auto outcome = kind.recompute(config, root, *record);
    // Nothing has been held yet, so a plain fail loses no output.
    if (!outcome) return fail(std::move(outcome.error()));
    auto checked = kind.canonical(std::move(*outcome), *record, *bytes);
    if (!checked) return fail(std::move(checked.error()));
    // Judged after the canonical step, so an outcome that step changed counts, and a version
    // mismatch fails the run just as a content mismatch does.
    if (!std::holds_alternative<RecomputeMatch>(*checked)) code = 1;
    report_outcome(*checked, request.json, report, text);
  }
  if (request.signature) {
    if (!request.public_key) {
      return failed(CommandError::usage(
          "verify-attestation --signature requires --public-key <path> (a 32-byte ed25519 "
          "public key)"));
    }
    auto key = read_public_key(*request.public_key);
    if (!key) return failed(std::move(key.error()));
    // Without an explicit seal the path is derived from the record's own, which is also what
    // happens for a record given with --attestation.
    const fs::path seal_path = request.seal ? *request.seal : seal_path_for(path);
    auto seal = load_seal(seal_path, kind.seal_command);
    if (!seal) return failed(std::move(seal.error()));
    // The digest covers the bytes as read from the file, not a fresh serialization, so a change in
    // whitespace alone also breaks the seal.
    auto checked = check_seal(digest_record_bytes(*bytes), *seal, *key);
    if (!checked) return failed(std::move(checked.error()));
    if (*checked != SealCheck::Valid) code = 1;
    report_seal(*checked, *seal, *key, request.json, report, text);
  }
  if (request.json) {
    if (auto printed = print_verdict(make_verdict("verify-attestation", code, std::move(report)));
        !printed)
      return fail(std::move(printed.error()));
    return code;
  }
  // Both checks have ended by now, so the status settled with the first line already covers both.
  text.print(code);
  return code;
}

RecordKind<CorpusAttestation> corpus_kind() {
  // The values are matched to RecordKind's fields by position, so the order here must follow the
  // struct. The empty last one means no check after reading.
  return {"attestation",
          "brackwell attest",
          "brackwell attest --sign",
          check_corpus_attestation_schema,
          deserialize_corpus_attestation,
          recompute_corpus_attestation_diff,
          check_corpus_attestation_canonical,
          {}};
}

RecordKind<SpecAttestation> spec_kind(const std::string& id) {
  return {"attestation",
          fmt::format("brackwell attest --spec {}", id),
          fmt::format("brackwell attest --spec {} --sign", id),
          check_spec_attestation_schema,
          deserialize_spec_attestation,
          recompute_spec_attestation_diff,
          check_spec_attestation_canonical,
          [id](const SpecAttestation& record, const fs::path& path) {
            return check_attested_spec(record, id, path);
          }};
}

RecordKind<AuthoritySnapshot> snapshot_kind() {
  // The word "snapshot" appears when parsing fails. A file that cannot be read at all is still
  // called an attestation, as verify_record passes that word itself.
  return {"snapshot",
          "brackwell attest --snapshot",
          "brackwell attest --snapshot --sign",
          check_snapshot_schema,
          deserialize_authority_snapshot,
          compare_snapshot_to_recompute,
          check_snapshot_canonical,
          {}};
}

}  // namespace

RunResult run_verify_attestation(const fs::path& root, const std::optional<std::string>& spec,
                                 bool snapshot, bool recompute, bool signature,
                                 const std::optional<fs::path>& attestation,
                                 const std::optional<fs::path>& public_key,
                                 const std::optional<fs::path>& seal, bool json) {
  // Asking for neither check is refused, as the run would otherwise end with 0 without having
  // verified anything.
  if (!recompute && !signature) {
    return fail(CommandError::usage(
        "verify-attestation requires at least one mode: --recompute and/or --signature"));
  }
  if (spec && snapshot) {
    return fail(CommandError::usage(
        "verify-attestation --snapshot cannot combine with --spec: each names a different record "
        "(spec 070 3.5)"));
  }
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  const VerifyRequest request{recompute, signature, public_key, seal, json};
  // A record in the attestation tree, and the seal beside it, are read
  // through no link: what a link there leads to is not what attest wrote.
  auto stored = [&](const std::string& below) {
    // Each path in the attestation tree is made here, so the by-spec directory, a record and its
    // default seal all meet the same link rule.
    return committed_derived_path(*config, root, "attestation/" + below);
  };
  auto verify_stored = [&](const auto& kind, const std::string& below) -> RunResult {
    // A file the user names is read as given, without the link rule for the tree, and its seal
    // path is left for verify_record to derive.
    if (attestation) return verify_record(kind, *config, root, *attestation, request);
    auto path = stored(below);
    if (!path) return fail(std::move(path.error()));
    // Copied because the seal path may be filled in below, while the shared request stays as the
    // user gave it.
    VerifyRequest in_tree = request;
    if (signature && !seal) {
      // The seal's path is formed below the tree and then sent through stored as well. Left to
      // verify_record it would miss the link rule. An explicit seal is used unchanged.
      auto seal_path = stored(seal_path_for(below).string());
      if (!seal_path) return fail(std::move(seal_path.error()));
      in_tree.seal = std::move(*seal_path);
    }
    return verify_record(kind, *config, root, *path, in_tree);
  };

  if (spec) {
    auto by_spec = stored("by-spec");
    if (!by_spec) return fail(std::move(by_spec.error()));
    // Also done when --attestation is given. The id then no longer chooses the file, but the check
    // in spec_kind still holds the named record to it.
    auto id = resolve_stored_spec(*spec, *by_spec);
    if (!id) return fail(std::move(id.error()));
    return verify_stored(spec_kind(*id), "by-spec/" + *id + ".json");
  }
  if (snapshot) return verify_stored(snapshot_kind(), "snapshot.json");
  // With neither a spec nor a snapshot asked for, the record is the attestation of the whole
  // corpus.
  return verify_stored(corpus_kind(), "attestation.json");
}

}  // namespace brackwell
