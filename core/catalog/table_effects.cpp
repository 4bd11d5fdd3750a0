/*
 * Declares, as constant rows keyed by operation name, what operations read, write, run and have
 * authority for, and how they can fail. The effects table covers all the operations of kIdentity
 * and the finding outcomes leave out the three library ones; the other tables list special cases.
 * Functions at the end hand out spans over the arrays, which live as long as the program, so a
 * caller can keep a span. Names link the tables as plain text and nothing here checks them, so a
 * renamed operation has to be changed in every table that lists it, including those in
 * table_identity.cpp.
 */
#include "core/catalog/operation_tables.h"

namespace brackwell::catalog_tables {
namespace {

// reads, writes, executes, authority; each list replaces the starting one.
constexpr EffectsRow kEffects[] = {
    {"attest",
     {"clock", "config", "corpus", "derived-ledger", "source-tree"},
     {"attestation"},
     {},
     {}},
    {"capabilities", {}, {}, {}, {}},
    {"capabilities.verify", {}, {}, {}, {}},
    {"check", {"config", "corpus", "derived-ledger", "source-tree"}, {}, {}, {"gate-verdict"}},
    {"compact",
     {"caller-file", "config", "corpus", "derived-ledger", "source-tree"},
     {"caller-path", "corpus"},
     {"git"},
     {"corpus-rewrite"}},
    {"compact.plan",
     {"caller-file", "config", "corpus", "derived-ledger", "source-tree"},
     {},
     {},
     {}},
    {"compile", {"clock", "config", "corpus"}, {"derived-ledger"}, {}, {"ledger-rewrite"}},
    {"compile.check", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"compile.spec", {"config", "corpus"}, {}, {}, {}},
    {"config.show", {"config"}, {}, {}, {}},
    {"content.select",
     {"caller-file", "clock", "config", "corpus", "derived-ledger", "source-tree"},
     {"temporary"},
     {"git"},
     {}},
    {"context.packet",
     {"caller-file", "clock", "config", "corpus", "derived-ledger", "source-tree"},
     {"temporary"},
     {"git"},
     {}},
    {"couple",
     {"caller-file", "clock", "config", "corpus", "derived-ledger", "source-tree"},
     {"temporary"},
     {"git"},
     {"gate-verdict", "waiver-evaluation"}},
    {"delta",
     {"clock", "config", "corpus", "derived-ledger", "source-tree"},
     {"temporary"},
     {"git"},
     {}},
    {"index.build",
     {"clock", "config", "corpus", "source-tree"},
     {"derived-ledger"},
     {"git"},
     {"ledger-rewrite"}},
    {"index.check",
     {"config", "corpus", "derived-ledger", "source-tree"},
     {},
     {},
     {"gate-verdict"}},
    {"index.coverage",
     {"caller-file", "config", "corpus", "derived-ledger", "source-tree"},
     {},
     {"git"},
     {"gate-verdict"}},
    {"index.diagnostics", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"index.orphans", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"index.owner", {"config", "corpus", "derived-ledger"}, {}, {}, {"gate-verdict"}},
    {"index.render", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"interface.verify", {"config", "corpus", "derived-ledger", "export-directory"}, {}, {}, {}},
    {"library.load-config", {}, {}, {}, {}},
    {"library.scaffold-init", {}, {}, {}, {}},
    {"library.scaffold-init-opts", {}, {}, {}, {}},
    {"lint", {"config", "corpus", "derived-ledger"}, {}, {}, {"gate-verdict"}},
    {"registry.closure",
     {"caller-file", "config", "corpus", "derived-ledger", "stdin"},
     {},
     {},
     {}},
    {"registry.impacts", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"registry.list", {"config", "corpus", "derived-ledger"}, {}, {}, {"gate-verdict"}},
    {"registry.moves", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"registry.obligation", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"registry.plan", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"registry.relationships", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"registry.show", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"registry.status-report", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"registry.traceability", {"config", "corpus", "derived-ledger"}, {}, {}, {}},
    {"scope.compare", {"caller-file", "config"}, {}, {}, {}},
    {"scope.evaluate", {"caller-file", "config", "corpus", "derived-ledger", "stdin"}, {}, {}, {}},
    {"verify", {"config", "corpus"}, {"delegated"}, {"declared-commands"}, {"code-execution"}},
    {"verify-attestation",
     {"attestation", "config", "corpus", "derived-ledger", "source-tree"},
     {},
     {},
     {}},
    {"verify.affected",
     {"clock", "config", "corpus", "derived-ledger", "source-tree"},
     {"temporary"},
     {"git"},
     {}},
    {"verify.plan", {"config", "corpus"}, {}, {}, {}},
};

// "verify.affected" and "verify.plan" run the same command as "verify" but have no row of their
// own, so this entry does not speak for them.
constexpr NetworkRow kNetwork[] = {
    {"verify", "delegated"},
};

// Names variables, not their values, one to a row. BRACKWELL_VERIFY_STACK is declared for plain
// "verify" alone, not for its affected and plan modes.
constexpr EnvironmentRow kEnvironment[] = {
    {"couple", "BRACKWELL_PR_BODY"},
    {"verify", "BRACKWELL_VERIFY_STACK"},
};

// Keeps signing apart from the base effects: both operations have an empty authority list in
// kEffects, and the words here are tied to a flag. The flag text has to match kFlagSpecs, where
// "attest" lists --sign and "verify-attestation" lists --signature.
constexpr SigningEffectsRow kSigningEffects[] = {
    {"attest", "--sign", "signing"},
    {"verify-attestation", "--signature", "signature-verification"},
};

// Cannot be worked out from kEffects: the three library operations also have empty effect lists
// but are not named here. An operation that starts to read the repository has to leave this list
// as well as gain reads in kEffects.
constexpr std::string_view kRepositoryFree[] = {"capabilities", "capabilities.verify"};

// Added to the two starting preconditions.
constexpr PreconditionRow kPreconditions[] = {
    {"compact", "clean-tree", {2}},
    {"compact", "git-repository", {4}},
    {"content.select", "clean-tree", {2}},
    {"content.select", "git-repository", {4}},
    {"context.packet", "clean-tree", {2}},
    {"context.packet", "git-repository", {4}},
    {"couple", "git-repository", {4}},
    {"couple", "refs-resolvable", {1, 4}},
    {"delta", "git-repository", {4}},
    {"delta", "refs-resolvable", {4}},
    {"interface.verify", "registry-fresh", {1}},
    {"registry.closure", "registry-fresh", {1}},
    {"verify.affected", "git-repository", {4}},
    {"verify.affected", "refs-resolvable", {1, 4}},
};

// The boolean and the list say separate things: "capabilities.verify" has true with no kinds,
// while "config.show" is the one row with false. An empty list must therefore not be read as
// false. The library operations have no row, so a lookup by name has to allow for a miss. Kinds
// within a row stand in bytewise order.
constexpr FindingOutcomeRow kFindingOutcomes[] = {
    {"attest", true, {"not-found", "validation"}},
    {"capabilities", true, {"not-found"}},
    {"capabilities.verify", true, {}},
    {"check", true, {"stale", "validation"}},
    {"compact", true, {"not-found", "validation"}},
    {"compact.plan", true, {"not-found", "validation"}},
    {"compile", true, {"validation"}},
    {"compile.check", true, {"stale", "validation"}},
    {"compile.spec", true, {"not-found", "validation"}},
    {"config.show", false, {}},
    {"content.select", true, {"not-found", "stale", "validation"}},
    {"context.packet", true, {"not-found", "stale", "validation"}},
    {"couple", true, {"drift", "not-found", "stale", "validation"}},
    {"delta", true, {"stale", "validation"}},
    {"index.build", true, {"validation"}},
    {"index.check", true, {"not-found", "stale", "validation"}},
    {"index.coverage", true, {"validation"}},
    {"index.diagnostics", true, {"stale"}},
    {"index.orphans", true, {"stale"}},
    {"index.owner", true, {"stale"}},
    {"index.render", true, {"stale"}},
    {"interface.verify", true, {"not-found", "stale"}},
    {"lint", true, {"validation"}},
    {"registry.closure", true, {"not-found", "stale", "validation"}},
    {"registry.impacts", true, {"not-found", "stale", "validation"}},
    {"registry.list", true, {"stale"}},
    {"registry.moves", true, {"stale"}},
    {"registry.obligation", true, {"not-found", "stale", "validation"}},
    {"registry.plan", true, {"stale", "validation"}},
    {"registry.relationships", true, {"not-found", "stale"}},
    {"registry.show", true, {"not-found", "stale"}},
    {"registry.status-report", true, {"stale"}},
    {"registry.traceability", true, {"not-found", "stale", "validation"}},
    {"scope.compare", true, {"validation"}},
    {"scope.evaluate", true, {"not-found", "stale", "validation"}},
    {"verify", true, {"not-found", "validation"}},
    {"verify-attestation", true, {"not-found", "stale", "validation"}},
    {"verify.affected", true, {"not-found", "validation"}},
    {"verify.plan", true, {"not-found", "validation"}},
};

}  // namespace

// A row's lists are told apart by position alone, so a value in the wrong braces still compiles
// and lands in another kind of effect. The lists follow the mode, not the verb: "compile" reads
// the clock, writes "derived-ledger" and holds "ledger-rewrite", while "compile.check" drops all
// three and has "derived-ledger" among its reads.
std::span<const EffectsRow> effects_rows() {
  return kEffects;
}
// The span takes its length from the array, so a new row needs no count to be updated, here or in
// the other accessors.
std::span<const NetworkRow> network_rows() {
  return kNetwork;
}
std::span<const EnvironmentRow> environment_rows() {
  return kEnvironment;
}
std::span<const SigningEffectsRow> signing_effects_rows() {
  return kSigningEffects;
}
std::span<const std::string_view> repository_free_operations() {
  return kRepositoryFree;
}
// An operation can have several rows: "couple" adds git-repository with code 4 and refs-resolvable
// with codes 1 and 4. Codes belong to the pair of operation and precondition, not to the
// precondition name: for "delta", refs-resolvable has only code 4.
std::span<const PreconditionRow> precondition_rows() {
  return kPreconditions;
}
std::span<const FindingOutcomeRow> finding_outcome_rows() {
  return kFindingOutcomes;
}

}  // namespace brackwell::catalog_tables
