/*
 * Describes the `registry` group and its queries as command-tree data: a name, a help text and a
 * list of arguments for each sub-verb. registry_command fills the group through
 * add_registry_subcommands and then marks it as needing a sub-verb. match_registry_args branches
 * on the same names and reads the same ids, so the two have to change together. The order of the
 * pushes is the order of the command list in the help.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

namespace {

// Shared by `show` and `relationships`, so that both describe the accepted id forms in the same
// words.
constexpr const char* kSpecIdHelp = "Spec id, full (`015-short-id-resolution`) or short (`016`)";

}  // namespace

Command add_registry_subcommands(Command registry) {
  auto& subs = registry.subcommands;
  // `json` and `ids_only` may be given together: the matcher copies both flags independently, and
  // the help text gives the pair a meaning of its own, a JSON array of ids.
  subs.push_back(subcommand(
      "list", "List specs (optionally filtered by status)",
      {
          text_option("status", "STATUS"),
          flag("json"),
          flag("ids_only", "Print bare spec ids, one per line (a JSON string array with --json)"),
      }));
  subs.push_back(
      subcommand("show", "Show one spec by id",
                 {text_positional("id", "ID", kSpecIdHelp).mark_required(), flag("json")}));
  subs.push_back(
      subcommand("status-report", "Counts of specs by status",
                 {
                     flag("json"),
                     flag("nonzero_only",
                          "Omit statuses whose count is zero (the total still covers the "
                          "corpus)"),
                 }));
  subs.push_back(
      subcommand("relationships", "Show a spec's relationship neighborhood",
                 {text_positional("id", "ID", kSpecIdHelp).mark_required(), flag("json")}));
  subs.push_back(
      subcommand("obligation",
                 "Resolve a qualified obligation reference, `<spec-id>#<obligation-id>` (spec "
                 "106). An unqualified id is refused, never resolved locally",
                 {
                     text_positional("reference", "REFERENCE",
                                     "`<spec-id>#<obligation-id>`; the spec half may be short "
                                     "(`106`)")
                         .mark_required(),
                     flag("json"),
                 }));
  // An option that must be given, not a positional. render_usage therefore spells it out after
  // `[OPTIONS]` instead of leaving it to the options list. The matcher hands the value on as text,
  // so `-` reaches the verb unchanged.
  subs.push_back(
      subcommand("closure",
                 "Resolve a context closure against the committed ledger (spec 107): every "
                 "member's identity and one order-independent digest. Refuses a stale "
                 "registry (exit 1)",
                 {
                     text_option("request", "FILE", "A closure request document, or `-` for stdin")
                         .mark_required(),
                     flag("json"),
                 }));
  // The id is written `declared_by` with an underscore, while the help text names the option
  // `--declared-by`. The matcher looks values up by the underscore form. Leaving out either filter
  // is no error, because both are read as optional.
  subs.push_back(
      subcommand("impacts",
                 "Every declared impact and conflict (spec 109), inverted so the target side "
                 "can see what was declared about it. `--target` is a spec id (every "
                 "obligation it declares) or a qualified `<spec-id>#<obligation-id>` "
                 "reference; `--declared-by` is a spec id; both compose by intersection",
                 {
                     text_option("target", "REF"),
                     text_option("declared_by", "SPEC"),
                     flag("json"),
                 }));
  // The filters are three independent optional texts. match_registry_args passes `state` on as it
  // was typed, so the words listed here serve the reader of the help and are not compared during
  // matching.
  subs.push_back(
      subcommand("traceability",
                 "Every declared obligation traceability relation (spec 169) and the state "
                 "its target resolves to. A declaration is not evidence: `resolved` means the "
                 "target binds structurally, never that anything ran or passed. Filters "
                 "intersect. Exits 0 whatever the states are",
                 {
                     text_option("declared_by", "SPEC",
                                 "A spec id, full or short: only relations this spec declares"),
                     text_option("obligation", "REF",
                                 "A qualified `<spec-id>#<obligation-id>`: only relations "
                                 "from it"),
                     text_option("state", "STATE",
                                 "One of resolved, unresolved, ambiguous, unsupported, "
                                 "unknown, withdrawn"),
                     flag("json"),
                 }));
  // The path is deliberately not marked required: usage shows it as `[PATH]`, and its absence
  // reaches the verb as an empty optional, which selects the full listing.
  subs.push_back(subcommand(
      "moves",
      "Look up a path against every declared move (spec 111 §3.4). Without a path, "
      "lists every declaration, flattened and sorted: the derived path map. "
      "Answers from the committed registry, like `show`; refuses nothing about the "
      "working tree. Exits 1 on `ambiguous` or `cycle`",
      {
          text_positional("path", "PATH", "The path to look up. Omit to list every declared move"),
          flag("json"),
      }));
  subs.push_back(
      subcommand("plan", "Which specs can be worked on now, and what blocks the rest (spec 035)",
                 {
                     flag("json"),
                     flag("next",
                          "Print only the single pick: the first ready spec (spec 053). An "
                          "empty ready set is `(nothing ready)` at exit 0, not a failure"),
                 }));
  return registry;
}

Command registry_command() {
  Command registry;
  registry.name = "registry";
  // Both helpers take the group by value and return it, so the name set above survives the two
  // moves. The sub-verbs go in first and the required settings are applied to the filled group.
  registry = require_subcommand(add_registry_subcommands(std::move(registry)));
  registry.about = "Read-only queries over the compiled registry";
  return registry;
}

}  // namespace brackwell
