/*
 * Holds the descriptive half of the operation tables: what an operation is called, which command
 * runs it, which specs govern it, its flags, and the members that differ from the record defaults.
 * The operation name is the key across these arrays and those in table_effects.cpp; the command
 * text cannot be, since several operations share one. Functions at the end return spans over the
 * constant arrays, so no row is copied. The texts describe a catalog that consumers pin by digest,
 * so even a reworded summary can change a digest.
 */
#include "core/catalog/operation_tables.h"

namespace brackwell::catalog_tables {
namespace {

// The columns are operation name, command text, kind of output and summary. The command text is
// written out because it does not follow from the name: "config.show" is "config show", but
// "index.build" is plain "index" and "verify.affected" is "verify". The library operations have
// std::nullopt twice, as they have no command. Modes of one verb get their own rows, since their
// output can differ: "compile" gives "files" and "compile.check" a "verdict-envelope".
constexpr IdentityRow kIdentity[] = {
    {"attest", "attest", "verdict-envelope",
     "Emit a reproducible corpus attestation; optionally seal it (spec 021)"},
    {"capabilities", "capabilities", "read-document",
     "State what this binary supports: every verb, its flags, and the schema its `--json` output "
     "carries (spec 170). Reads no repository and writes nothing"},
    {"capabilities.verify", "capabilities verify", "verdict-envelope",
     "Check pinned operation digests against this binary's catalog (spec 162). Reads no repository "
     "and writes nothing"},
    {"check", "check", "verdict-envelope",
     "Both freshness reads in one verb: are the committed registry shards and the committed index "
     "shards current (spec 062)?"},
    {"compact", "compact", "files",
     "Rewrite the corpus under an authored compaction plan (spec 096)"},
    {"compact.plan", "compact", "text",
     "Rewrite the corpus under an authored compaction plan (spec 096)"},
    {"compile", "compile", "files", "Compile specs/*/spec.md into a deterministic registry"},
    {"compile.check", "compile", "verdict-envelope",
     "Compile specs/*/spec.md into a deterministic registry"},
    {"compile.spec", "compile", "verdict-envelope",
     "Compile specs/*/spec.md into a deterministic registry"},
    {"config.show", "config show", "read-document",
     "Print the effective configuration: every default resolved, and the bypass floor merged with "
     "the adopter's list and attributed"},
    {"content.select", "content select", "read-document",
     "Select bounded content from HEAD or one exact exported revision"},
    {"context.packet", "context packet", "read-document",
     "Assemble one bounded context packet from HEAD or one exported revision"},
    {"couple", "couple", "verdict-envelope",
     "The PR-time coupling gate: refuse code that drifts from its owning spec"},
    {"delta", "delta", "verdict-envelope",
     "Classify every path a change touches under the merge base's rules (spec 071). A report, not "
     "a gate: exit 0 whenever a report was produced"},
    {"index.build", "index", "files", "Build the codebase index, or check it for staleness"},
    {"index.check", "index check", "verdict-envelope",
     "Check the committed index against current inputs (the staleness gate)"},
    {"index.coverage", "index coverage", "read-document",
     "Report which source files no spec specifically claims (spec 029)"},
    {"index.diagnostics", "index diagnostics", "read-document",
     "List the diagnostics the committed index records (spec 044)"},
    {"index.orphans", "index orphans", "read-document",
     "List orphaned specs from the committed index"},
    {"index.owner", "index owner", "read-document",
     "Report which specs own one path, and how (spec 048)"},
    {"index.render", "index render", "text",
     "Render the committed index as markdown (a projection; never recomputes)"},
    {"interface.verify", "interface verify", "read-document",
     "Recompute every declared interface reference (spec 110) against local checkouts of the cited "
     "corpora. Exit 0 when every checked reference is `current` or `sections-current`, 1 when any "
     "is `stale`, `missing` or `unverified`, and 1 when the committed registry is stale (spec "
     "132)"},
    {"library.load-config", std::nullopt, std::nullopt,
     "Parse a brackwell.toml and return the normalized configuration as JSON"},
    {"library.scaffold-init", std::nullopt, std::nullopt,
     "Generate the governance scaffold for a configuration, as files-as-data the caller writes"},
    {"library.scaffold-init-opts", std::nullopt, std::nullopt,
     "Generate the governance scaffold with an options document, as files-as-data the caller "
     "writes"},
    {"lint", "lint", "verdict-envelope", "Run the corpus conformance lint"},
    {"registry.closure", "registry closure", "read-document",
     "Resolve a context closure against the committed ledger (spec 107): every member's identity "
     "and one order-independent digest. Refuses a stale registry (exit 1)"},
    {"registry.impacts", "registry impacts", "read-document",
     "Every declared impact and conflict (spec 109), inverted so the target side can see what was "
     "declared about it. `--target` is a spec id (every obligation it declares) or a qualified "
     "`<spec-id>#<obligation-id>` reference; `--declared-by` is a spec id; both compose by "
     "intersection"},
    {"registry.list", "registry list", "read-document",
     "List specs (optionally filtered by status)"},
    {"registry.moves", "registry moves", "read-document",
     "Look up a path against every declared move (spec 111 §3.4). Without a path, lists every "
     "declaration, flattened and sorted: the derived path map. Answers from the committed "
     "registry, like `show`; refuses nothing about the working tree. Exits 1 on `ambiguous` or "
     "`cycle`"},
    {"registry.obligation", "registry obligation", "read-document",
     "Resolve a qualified obligation reference, `<spec-id>#<obligation-id>` (spec 106). An "
     "unqualified id is refused, never resolved locally"},
    {"registry.plan", "registry plan", "read-document",
     "Which specs can be worked on now, and what blocks the rest (spec 035)"},
    {"registry.relationships", "registry relationships", "read-document",
     "Show a spec's relationship neighborhood"},
    {"registry.show", "registry show", "read-document", "Show one spec by id"},
    {"registry.status-report", "registry status-report", "read-document",
     "Counts of specs by status"},
    {"registry.traceability", "registry traceability", "read-document",
     "Every declared obligation traceability relation (spec 169) and the state its target resolves "
     "to. A declaration is not evidence: `resolved` means the target binds structurally, never "
     "that anything ran or passed. Filters intersect. Exits 0 whatever the states are"},
    {"scope.compare", "scope compare", "read-document",
     "Compare two declared scopes for conflicting intentions. Neither resolved against the "
     "committed ledger: a pure function of the two documents"},
    {"scope.evaluate", "scope evaluate", "read-document",
     "Resolve a declared scope's paths against the committed index and report where the "
     "declaration and the ownership disagree"},
    {"verify", "verify", "verdict-envelope",
     "Run a spec's declared acceptance: the `verify:cli` commands under its `## Verification` "
     "heading, in order, stopping at the first failure"},
    {"verify-attestation", "verify-attestation", "verdict-envelope",
     "Verify a corpus attestation by recompute and/or detached signature"},
    {"verify.affected", "verify", "read-document",
     "Run a spec's declared acceptance: the `verify:cli` commands under its `## Verification` "
     "heading, in order, stopping at the first failure"},
    {"verify.plan", "verify", "verdict-envelope",
     "Run a spec's declared acceptance: the `verify:cli` commands under its `## Verification` "
     "heading, in order, stopping at the first failure"},
};

// As passed; the builder sorts them and drops duplicates.
constexpr GovernedByRow kGovernedBy[] = {
    {"attest",
     {"021-ledger-seal", "039-per-spec-attestation",
      "070-an-authority-snapshot-says-what-it-read"}},
    {"capabilities", {"162-capability-catalog", "170-a-consumer-is-served-answers-not-access"}},
    {"capabilities.verify", {"162-capability-catalog"}},
    {"check", {"062-one-name-one-freshness-verb"}},
    {"compact", {"096-compaction-is-a-verb-not-a-session"}},
    {"compact.plan", {"096-compaction-is-a-verb-not-a-session"}},
    {"compile", {"001-compile-registry"}},
    {"compile.check", {"001-compile-registry", "062-one-name-one-freshness-verb"}},
    {"compile.spec", {"001-compile-registry", "049-compile-one-spec"}},
    {"config.show", {"047-effective-config-is-a-governed-read"}},
    {"content.select", {"155-selected-content-accessor"}},
    {"context.packet", {"159-repository-scoped-context-packet"}},
    {"couple", {"005-coupling-gate"}},
    {"delta", {"071-a-change-is-classified-under-the-bases-rules"}},
    {"index.build", {"004-codebase-index"}},
    {"index.check", {"004-codebase-index", "044-index-diagnostics-reach-a-gate"}},
    {"index.coverage", {"029-ownership-coverage"}},
    {"index.diagnostics", {"044-index-diagnostics-reach-a-gate"}},
    {"index.orphans", {"004-codebase-index"}},
    {"index.owner", {"048-the-ledger-answers-what-consumers-rebuild"}},
    {"index.render", {"004-codebase-index"}},
    {"interface.verify", {"110-an-interface-reference-is-digest-pinned"}},
    {"library.load-config", {"001-compile-registry"}},
    {"library.scaffold-init", {"092-the-engine-ships-governance-not-an-environment"}},
    {"library.scaffold-init-opts", {"131-a-scaffold-can-pin-its-producer"}},
    {"lint", {"003-conformance-lint"}},
    {"registry.closure", {"107-a-context-closure-is-declared"}},
    {"registry.impacts", {"109-impact-and-conflict-are-declared"}},
    {"registry.list", {"002-registry-query"}},
    {"registry.moves", {"111-a-move-is-a-reviewed-mapping"}},
    {"registry.obligation", {"106-obligations-are-declared-constraints"}},
    {"registry.plan", {"035-registry-plan-ready-set"}},
    {"registry.relationships", {"002-registry-query"}},
    {"registry.show", {"002-registry-query"}},
    {"registry.status-report", {"002-registry-query"}},
    {"registry.traceability", {"169-declared-obligation-traceability"}},
    {"scope.compare", {"108-a-work-scope-is-declared"}},
    {"scope.evaluate", {"108-a-work-scope-is-declared"}},
    {"verify", {"043-verify-declared-acceptance"}},
    {"verify-attestation",
     {"021-ledger-seal", "039-per-spec-attestation",
      "070-an-authority-snapshot-says-what-it-read"}},
    {"verify.affected", {"158-the-affected-selection-is-a-governed-read"}},
    {"verify.plan", {"043-verify-declared-acceptance"}},
};

// A compact notation for CatalogFlag. The text before the first "=" is the flag, or a positional
// argument when in angle brackets; what follows names the value; a trailing "!" marks it required
// and "*" repeatable. So "--expect=NAME=DIGEST!*" is --expect with the value name NAME=DIGEST,
// required and repeatable, and "--json!" is a required switch with no value. Only the first "="
// can separate, since a value name may hold another. "index.owner" needs its path, while
// "registry.moves", without the "!", can do without one.
constexpr FlagSpecRow kFlagSpecs[] = {
    {"attest",
     {"--spec=ID", "--with-coupling", "--snapshot", "--sign", "--key=PATH", "--key-id=ID",
      "--json"}},
    {"capabilities", {"--json", "--operation=NAME"}},
    {"capabilities.verify", {"--expect=NAME=DIGEST!*", "--json"}},
    {"check", {"--fail-on-unresolved", "--fail-on-warn", "--json"}},
    {"compact", {"--plan-file=FILE!", "--plan", "--force", "--map-out=FILE"}},
    {"compact.plan", {"--plan-file=FILE!", "--plan", "--force", "--map-out=FILE"}},
    {"compile", {"--check", "--json", "--spec=ID", "--fail-on-warn"}},
    {"compile.check", {"--check", "--json", "--spec=ID", "--fail-on-warn"}},
    {"compile.spec", {"--check", "--json", "--spec=ID", "--fail-on-warn"}},
    {"config.show", {"--json"}},
    {"content.select",
     {"--request=FILE!", "--repository=REPOSITORY!", "--revision=REVISION", "--json!"}},
    {"context.packet",
     {"--request=FILE!", "--repository=REPOSITORY!", "--revision=REVISION", "--json!"}},
    {"couple",
     {"--base=BASE", "--head=HEAD", "--pr-body=PR_BODY", "--paths-from=PATHS_FROM",
      "--include-uncommitted", "--waiver-as-of=YYYY-MM-DD", "--waiver-uses=ID=N*", "--json"}},
    {"delta", {"--base=BASE", "--head=HEAD", "--json"}},
    {"index.build", {}},
    {"index.check", {"--slice=NAME", "--fail-on-unresolved", "--json"}},
    {"index.coverage", {"--json", "--fail-on-untraced", "--paths-from=FILE"}},
    {"index.diagnostics", {"--json"}},
    {"index.orphans", {"--json"}},
    {"index.owner", {"<path>=PATH!", "--json"}},
    {"index.render", {}},
    {"interface.verify", {"--export=CORPUS=DIR*", "--spec=ID", "--json"}},
    {"lint", {"--fail-on-warn", "--fail-on-info", "--json"}},
    {"registry.closure", {"--request=FILE!", "--json"}},
    {"registry.impacts", {"--target=REF", "--declared-by=SPEC", "--json"}},
    {"registry.list", {"--status=STATUS", "--json", "--ids-only"}},
    {"registry.moves", {"<path>=PATH", "--json"}},
    {"registry.obligation", {"<reference>=REFERENCE!", "--json"}},
    {"registry.plan", {"--json", "--next"}},
    {"registry.relationships", {"<id>=ID!", "--json"}},
    {"registry.show", {"<id>=ID!", "--json"}},
    {"registry.status-report", {"--json", "--nonzero-only"}},
    {"registry.traceability",
     {"--declared-by=SPEC", "--obligation=REF", "--state=STATE", "--json"}},
    {"scope.compare", {"<a>=A!", "<b>=B!", "--json"}},
    {"scope.evaluate", {"--scope=FILE!", "--json"}},
    {"verify", {"<id>=ID", "--plan", "--affected-by=BASE", "--head=REV", "--json"}},
    {"verify-attestation",
     {"--spec=ID", "--snapshot", "--recompute", "--signature", "--attestation=PATH",
      "--public-key=PATH", "--seal=PATH", "--json"}},
    {"verify.affected", {"<id>=ID", "--plan", "--affected-by=BASE", "--head=REV", "--json"}},
    {"verify.plan", {"<id>=ID", "--plan", "--affected-by=BASE", "--head=REV", "--json"}},
};

// Turned around from the other tables: a row gives one member and one value, then the operations
// that take it. One operation can gather several rows: "context.packet" gets a document request,
// experimental stability and continuation pagination, while "content.select" gets the first and
// last of these only. Each member has a single row, so no operation is given two values for the
// same member. "compact.plan" is in the request row and "compact" is not, though both run the same
// command.
constexpr DirectMemberRow kDirectMembers[] = {
    {"request",
     "document",
     {"compact.plan", "content.select", "context.packet", "registry.closure", "scope.compare",
      "scope.evaluate", "library.load-config", "library.scaffold-init",
      "library.scaffold-init-opts"}},
    {"stability",
     "experimental",
     {"capabilities", "capabilities.verify", "context.packet", "registry.traceability"}},
    {"since", "0.30.0", {"capabilities.verify"}},
    {"pagination", "continuation", {"content.select", "context.packet"}},
};

// The first group is for bytes and the second for items, each as default, minimum and maximum, the
// order of BudgetLimit. "content.select" thus defaults to 262144 bytes (256 KiB) within 1 to
// 1048576 (1 MiB), and to 64 items within 1 to 256. The minimums are 1, so a budget of zero falls
// outside the range. A new default has to lie between the other two numbers, which nothing here
// checks. The same two operations have "continuation" pagination.
constexpr BudgetRow kBudgets[] = {
    {"content.select", {262144, 1, 1048576}, {64, 1, 256}},
    {"context.packet", {524288, 1, 4194304}, {96, 1, 512}},
};

}  // namespace

// Long summaries are built from adjacent literals, which the language joins with nothing in
// between, so a piece that breaks off mid-sentence needs its own trailing space. Modes of a verb
// repeat its summary word for word, as "verify", "verify.affected" and "verify.plan" do, so new
// wording goes into each of those rows. The "registry.moves" text has a non-ASCII section sign, so
// the source must stay in the encoding the compiler expects.
std::span<const IdentityRow> identity_rows() {
  return kIdentity;
}
// Every operation in kIdentity has a row with at least one spec, the library ones included. The
// entries are full spec names, number and words together, so a renamed spec has to be changed here
// too, in several rows if it is shared: "001-compile-registry" governs the three compile
// operations and "library.load-config".
std::span<const GovernedByRow> governed_by_rows() {
  return kGovernedBy;
}
// Operations that share a command repeat its whole flag list, including flags that pick another
// mode: "compile", "compile.check" and "compile.spec" all list --check and --spec. A flag added to
// such a verb therefore goes into each of its rows. "index.build" has a row with an empty list,
// while the library operations have no row at all. No spec states a conflict between flags, so
// conflicts_with gets nothing from this table.
std::span<const FlagSpecRow> flag_spec_rows() {
  return kFlagSpecs;
}
// An operation absent from a row gets nothing from it, which leaves the record defaults to matter:
// an "argv" request, "stable" stability, no since and no pagination.
std::span<const DirectMemberRow> direct_member_rows() {
  return kDirectMembers;
}
// A name without a row has no limits to offer, which is different from a limit of zero.
std::span<const BudgetRow> budget_rows() {
  return kBudgets;
}

}  // namespace brackwell::catalog_tables
