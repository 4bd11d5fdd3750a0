/*
 * Declares the compaction verb and the two attestation verbs, one that writes an attestation and
 * one that verifies it. Each builder fills a local Command and returns it by value, so the calls
 * share no state. The argument ids match the field names that dispatch_verb reads, such as
 * plan_file and v.plan_file, so a rename has to be checked on both sides.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

Command compact_command() {
  Command compact;
  compact.name = "compact";
  // plan and plan_file are separate arguments: --plan is a bare flag, while --plan-file takes the
  // required path. find_option compares whole names, so looking up plan cannot return plan-file.
  // map_out carries a default, so it is not marked required.
  compact.args = {
      path_option("plan_file", "FILE",
                  "The authored plan: which specs leave and which spec answers for each, whether "
                  "the survivors' ordinals are compacted, and which paths retire and what "
                  "replaces each form they are spelled in")
          .mark_required(),
      flag("plan",
           "Print the map and the per-form report and write nothing. Reading a rewrite of this "
           "size before taking it is the whole affordance"),
      flag("force", "Rewrite even though the working tree is dirty"),
      path_option("map_out", "FILE", "Where the map document is written")
          .with_default("docs/corpus-map.md"),
  };
  compact.about = "Rewrite the corpus under an authored compaction plan (spec 096)";
  return compact;
}

Command attest_command() {
  Command attest;
  attest.name = "attest";
  // Arg has no way to say that one option depends on another. The key is needed only with --sign,
  // and marking it required would demand it on unsigned runs too, so the condition stands in the
  // help text. key_id has no default_value because its default is derived from the public key.
  attest.args = {
      text_option("spec", "ID",
                  "Scope the attestation to one spec (spec 039), writing "
                  "`<derived>/attestation/by-spec/<id>.json`. Accepts the short id (`042`); the "
                  "file is named by the resolved id. Records the verdicts; it is not a gate, and "
                  "exit 0 means only that an attestation was written"),
      flag("with_coupling", "Also record the coupling (specs-and-code-in-sync) verdict"),
      flag("snapshot",
           "Emit an authority snapshot instead (spec 070), writing "
           "`<derived>/attestation/snapshot.json`: which inputs were read, what they hashed to, "
           "whether the committed ledger matches the recompute, and every spec's territory "
           "digest. Cannot combine with `--spec` or `--with-coupling`"),
      flag("sign", "Produce a detached Ed25519 seal over the attestation hash"),
      path_option("key", "PATH",
                  "The ed25519 signing key (32-byte seed; raw or hex). Required with --sign"),
      text_option("key_id", "ID", "Override the seal's key id (defaults to the hex public key)"),
      flag("json", kVerdictJsonHelp),
  };
  attest.about = "Emit a reproducible corpus attestation; optionally seal it (spec 021)";
  return attest;
}

Command verify_attestation_command() {
  Command verify;
  verify.name = "verify-attestation";
  // The attestation and seal defaults depend on the derived directory and on the attestation path,
  // so they appear in the help and default_value stays empty. recompute and signature are two
  // flags rather than one choice, because both checks may be asked for in one run.
  verify.args = {
      text_option("spec", "ID",
                  "Verify the per-spec attestation for this id (spec 039). Accepts the short id "
                  "(`042`), resolved against the attestation files"),
      flag("snapshot", "Verify the authority snapshot (spec 070) instead of an attestation"),
      flag("recompute", "Re-read the corpus and check it reproduces the attestation (no key)"),
      flag("signature", "Check the detached seal against a supplied public key"),
      path_option("attestation", "PATH",
                  "The attestation file (defaults to <derived>/attestation/attestation.json)"),
      path_option("public_key", "PATH",
                  "The ed25519 public key (32 bytes; raw or hex). Required with --signature"),
      path_option("seal", "PATH",
                  "The detached seal file (defaults to the attestation's sibling .sig)"),
      flag("json", kVerdictJsonHelp),
  };
  verify.about = "Verify a corpus attestation by recompute and/or detached signature";
  return verify;
}

}  // namespace brackwell
