/*
 * Builds one attestation record, optionally seals it, and writes the result under the derived
 * directory. run_attest first refuses options that name different scopes, then loads the config
 * and the signing key, and build_record produces a snapshot, a single-spec or a corpus record in
 * one common shape. The seal is made over the record's hash, so the record has to exist first.
 * Both files are collected in one DerivedTree and written together, and success is reported after
 * that write.
 */
#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "cli/runners.h"
#include "core/attest/attestation_build.h"
#include "core/attest/seal.h"
#include "core/attest/snapshot_build.h"
#include "core/compile/build_meta.h"
#include "core/config/config.h"
#include "core/derived/derived_dir.h"
#include "core/derived/derived_tree.h"
#include "core/support/portable_path.h"
#include "core/support/stdout.h"
#include "core/support/text.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// Shared by the two options that clash with --snapshot; the caller passes the option's spelling,
// such as "--spec", for the message.
CommandError snapshot_conflict(std::string_view option) {
  return CommandError::usage(fmt::format(
      "attest --snapshot cannot combine with {}: each names a different scope (spec 070 3.5); a "
      "snapshot already records every spec's territory and the resolution verdict",
      option));
}

// What a build hands the writer: the record's JSON value, bytes and hash,
// where it goes and how the text report names it.
struct AttestedRecord {
  // value goes into the --json report, while bytes is what lands on disk. The file therefore holds
  // the builder's own bytes, not a second rendering of value.
  Json value;
  std::string bytes;
  std::string hash;
  std::string label;
  fs::path dir;
  std::string file_name;
};

// Brings the three builders' different record types into one shape. It consumes built, so a caller
// that needs something from the record, such as the spec id, must copy it out beforehand.
template <class Record, class Serialize>
AttestedRecord attested(Built<Record> built, Serialize serialize, std::string label, fs::path dir,
                        std::string file_name) {
  return {serialize(built.record), std::move(built.bytes), std::move(built.attestation_hash),
          std::move(label),        std::move(dir),         std::move(file_name)};
}

// The spec id names a file: it must stay one portable segment of its directory.
Result<void> check_spec_file_stem(std::string_view id) {
  // Holds the reason for refusal, worded to follow "spec id '...'"; staying unset means the id
  // passed.
  std::optional<std::string_view> rule;
  // The slash is tested before the general path rule so that an id like "a/b" is refused for not
  // being a single segment, whatever check_portable_path would say of it as a path.
  if (id.empty() || id == "." || id == "..")
    rule = "is not a file name";
  else if (id.find('/') != std::string_view::npos)
    rule = "contains a '/'";
  else
    rule = check_portable_path(id);
  if (!rule) return {};
  return fail(CommandError::refused(
      fmt::format("spec id '{}' {}, so it cannot name its attestation file; nothing was written",
                  escape_quoted(id), *rule)));
}

struct Sealing {
  SigningKey key;
  std::string key_id;
};

// Has three outcomes: an error, an empty optional when no seal was asked for, and a filled one.
// Without sign it returns before looking at the key, so a bad key path does no harm there.
Result<std::optional<Sealing>> prepare_sealing(bool sign, const std::optional<fs::path>& key,
                                               const std::optional<std::string>& key_id) {
  if (!sign) return std::optional<Sealing>();
  if (!key) {
    return fail(CommandError::usage(
        "attest --sign requires --key <path> (a 32-byte ed25519 signing key, raw or hex)"));
  }
  auto signing = read_signing_key(*key);
  if (!signing) return fail(std::move(signing.error()));
  // With no --key-id the public key's hex serves as the id. An id that does not parse as a key is
  // kept as a plain label; one that does must match the signing key.
  std::string id = key_id ? *key_id : encode_seal_hex(signing->public_key());
  // Such a seal would never verify: a key id written as a key is held to it.
  if (auto named = key_named_by_key_id(id); named && *named != signing->public_key()) {
    return fail(CommandError::usage(fmt::format(
        "attest --key-id names key {}, but the signing key is {}: a key id written as a public "
        "key must be the signing key's; nothing was written",
        encode_seal_hex(*named), encode_seal_hex(signing->public_key()))));
  }
  // The signing key is moved here, so anything derived from its public key has to be computed
  // above.
  return std::optional<Sealing>(Sealing{std::move(*signing), std::move(id)});
}

// Relies on run_attest having refused conflicting scopes: given several, this would take snapshot
// first, then spec, and drop the rest without a word.
Result<AttestedRecord> build_record(const Config& config, const fs::path& root,
                                    const std::optional<std::string>& spec, bool with_coupling,
                                    bool snapshot, const fs::path& attestation_dir) {
  if (snapshot) {
    auto built = build_authority_snapshot(config, root);
    if (!built) return fail(std::move(built.error()));
    return attested(std::move(*built), serialize_authority_snapshot, "snapshot", attestation_dir,
                    "snapshot.json");
  }
  if (spec) {
    auto built = build_spec_attestation(config, root, *spec);
    if (!built) return fail(std::move(built.error()));
    // Taken from the built record, not from the argument, and copied because built is moved away
    // below. An id of "abc" gives by-spec/abc.json.
    std::string id = built->record.spec_id;
    if (auto checked = check_spec_file_stem(id); !checked) return fail(std::move(checked.error()));
    return attested(std::move(*built), serialize_spec_attestation, id, attestation_dir / "by-spec",
                    id + ".json");
  }
  auto built = build_corpus_attestation(config, root, with_coupling);
  if (!built) return fail(std::move(built.error()));
  return attested(std::move(*built), serialize_corpus_attestation,
                  with_coupling ? "specs+code" : "spec-corpus", attestation_dir,
                  "attestation.json");
}

}  // namespace

RunResult run_attest(const fs::path& root, const std::optional<std::string>& spec,
                     bool with_coupling, bool snapshot, bool sign,
                     const std::optional<fs::path>& key, const std::optional<std::string>& key_id,
                     bool json) {
  // Scope conflicts are settled before the config or the key is read, so a wrong command line gets
  // the same answer in any repository.
  if (snapshot && spec) return fail(snapshot_conflict("--spec"));
  if (snapshot && with_coupling) return fail(snapshot_conflict("--with-coupling"));
  if (spec && with_coupling) {
    return fail(CommandError::usage(
        "attest --with-coupling is corpus-scoped and cannot combine with --spec: coupling is a "
        "property of a diff between two revisions, not of a spec at one (spec 039 3.1); run "
        "`brackwell attest --with-coupling` for that verdict"));
  }
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  // Prepared before the record is built, so an unusable key or key id fails early and leaves the
  // derived directory as it was.
  auto sealing = prepare_sealing(sign, key, key_id);
  if (!sealing) return fail(std::move(sealing.error()));

  auto derived = derived_dir_path(root, config->layout.derived_dir);
  if (!derived) return fail(std::move(derived.error()));
  auto record =
      build_record(*config, root, spec, with_coupling, snapshot, *derived / "attestation");
  if (!record) return fail(std::move(record.error()));
  // value is moved but hash is copied, since the seal and the text report below still need it.
  Json report = {{"attestation", std::move(record->value)}, {"attestationHash", record->hash}};
  const fs::path record_path = record->dir / record->file_name;

  DerivedTree plan = new_derived_tree(root);
  plan = plan_file_write(std::move(plan), record->dir, record->file_name, std::move(record->bytes));
  std::optional<fs::path> seal_path;
  // sealing is a Result around an optional: the first dereference passes the Result, and the test
  // asks whether a seal was requested.
  if (*sealing) {
    const std::string signed_at = format_built_at(std::chrono::system_clock::now());
    auto seal = seal_digest(record->hash, (*sealing)->key, (*sealing)->key_id, signed_at);
    if (!seal) return fail(std::move(seal.error()));
    auto text = render_seal_json(*seal);
    if (!text) return fail(std::move(text.error()));
    // Derived from the record's path, but just the file name is planned, into the same directory
    // as the record.
    seal_path = seal_path_for(record_path);
    plan = plan_file_write(std::move(plan), record->dir, seal_path->filename().string(),
                           std::move(*text) + "\n");
  }
  // The record and its seal go out through this one call. On failure the function returns before
  // any success line is printed.
  if (auto written = write_derived_tree(std::move(plan)); !written)
    return fail(std::move(written.error()));

  // The JSON verdict carries the record and its hash; the seal's path and key id appear in the
  // text report alone.
  if (json) {
    if (auto printed = print_verdict(make_verdict("attest", 0, std::move(report))); !printed)
      return fail(std::move(printed.error()));
    return 0;
  }
  print_line("attested {} -> {}", escape_control_characters(record->label),
             escape_control_characters(record_path.string()));
  print_line("  attestationHash: {}", record->hash);
  if (seal_path)
    print_line("sealed -> {} (alg ed25519, keyId {})",
               escape_control_characters(seal_path->string()),
               escape_control_characters((*sealing)->key_id));
  return 0;
}

}  // namespace brackwell
