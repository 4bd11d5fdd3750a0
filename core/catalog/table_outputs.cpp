/*
 * Holds two constant tables about the program's operations and hands them out as read-only spans.
 * One ties an operation, with an option in `when` where given, to the axis, version and schema of
 * its output; the other ties an operation to a JSON function, with a selector where given. The
 * operation name links the two: each name in the facade table also has a schema row, but `verify`,
 * `compact` and `config.show`, among others, have schema rows only. A name may have several rows
 * in either table, so a lookup must collect all matches. Nothing here sorts the rows or compares
 * the tables.
 */
#include "core/catalog/operation_tables.h"

namespace brackwell::catalog_tables {
namespace {

// In the order added; the builder sorts by `when` (absent first), then axis.
constexpr OutputSchemaRow kOutputSchemas[] = {
    {"attest", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"attest", "--snapshot", "snapshot", "0.1.0", "authority-snapshot", std::nullopt},
    {"attest", "--spec", "spec-attestation", "0.1.0", "spec-attestation", std::nullopt},
    {"capabilities", std::nullopt, "capabilities", "0.2.0", "capabilities", std::nullopt},
    {"capabilities", std::nullopt, "catalog", "1.0.0", "capability-catalog",
     "capability-catalog.schema.json"},
    {"capabilities", "--operation", "catalog", "1.0.0", "catalog-operation", std::nullopt},
    {"capabilities.verify", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"check", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"compact", std::nullopt, "unversioned", "", "compaction-map", std::nullopt},
    {"compact.plan", std::nullopt, "unversioned", "", "compaction-report", std::nullopt},
    {"compile", std::nullopt, "registry", "1.10.0", "registry-spec-shard",
     "registry-spec-shard.schema.json"},
    {"compile.check", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"compile.spec", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"config.show", std::nullopt, "config", "0.1.0", "effective-config", std::nullopt},
    {"content.select", std::nullopt, "read", "0.11.0", "content-selection", std::nullopt},
    {"context.packet", std::nullopt, "context-packet", "1.0.0", "context-packet",
     "context-packet.schema.json"},
    {"context.packet", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"couple", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"delta", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"delta", std::nullopt, "delta", "0.2.0", "delta-report", std::nullopt},
    {"index.build", std::nullopt, "index", "1.2.0", "codebase-index-spec-shard",
     "codebase-index-spec-shard.schema.json"},
    {"index.check", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"index.coverage", std::nullopt, "read", "0.11.0", "coverage", std::nullopt},
    {"index.diagnostics", std::nullopt, "read", "0.11.0", "index-diagnostics", std::nullopt},
    {"index.orphans", std::nullopt, "read", "0.11.0", "index-orphans", std::nullopt},
    {"index.owner", std::nullopt, "read", "0.11.0", "index-owner", std::nullopt},
    {"index.render", std::nullopt, "unversioned", "", "index-markdown", std::nullopt},
    {"interface.verify", std::nullopt, "read", "0.11.0", "interface-report", std::nullopt},
    {"library.load-config", std::nullopt, "config", "0.1.0", "config", std::nullopt},
    {"library.scaffold-init", std::nullopt, "unversioned", "", "scaffold", std::nullopt},
    {"library.scaffold-init-opts", std::nullopt, "unversioned", "", "scaffold", std::nullopt},
    {"lint", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"registry.closure", std::nullopt, "read", "0.11.0", "context-closure", std::nullopt},
    {"registry.impacts", std::nullopt, "read", "0.11.0", "impacts", std::nullopt},
    {"registry.list", std::nullopt, "read", "0.11.0", "registry-list", std::nullopt},
    {"registry.moves", std::nullopt, "read", "0.11.0", "moves", std::nullopt},
    {"registry.obligation", std::nullopt, "read", "0.11.0", "obligation", std::nullopt},
    {"registry.plan", std::nullopt, "read", "0.11.0", "plan", std::nullopt},
    {"registry.relationships", std::nullopt, "read", "0.11.0", "relationships", std::nullopt},
    {"registry.show", std::nullopt, "read", "0.11.0", "registry-show", std::nullopt},
    {"registry.status-report", std::nullopt, "read", "0.11.0", "status-report", std::nullopt},
    {"registry.traceability", std::nullopt, "read", "0.11.0", "traceability",
     "traceability.schema.json"},
    {"scope.compare", std::nullopt, "read", "0.11.0", "scope-comparison", std::nullopt},
    {"scope.evaluate", std::nullopt, "read", "0.11.0", "scope-evaluation", std::nullopt},
    {"verify", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"verify-attestation", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
    {"verify.affected", std::nullopt, "read", "0.11.0", "affected-selection",
     "affected.schema.json"},
    {"verify.plan", std::nullopt, "verdict", "1.1.0", "verdict-envelope", std::nullopt},
};

// In the order added; the builder sorts by function, then selector.
constexpr FacadeRow kFacades[] = {
    {"attest", "attest_json", std::nullopt, true},
    {"attest", "attest_spec_json", std::nullopt, true},
    {"attest", "attest_snapshot_json", std::nullopt, true},
    {"capabilities", "capability_catalog_json", std::nullopt, false},
    {"capabilities.verify", "capability_verify_json", std::nullopt, false},
    {"check", "check_json", std::nullopt, true},
    {"compact.plan", "compact_json", std::nullopt, true},
    {"compile", "compile_json", std::nullopt, true},
    {"compile.check", "check_registry_freshness_json", std::nullopt, true},
    {"content.select", "selected_content_json", std::nullopt, true},
    {"context.packet", "context_packet_json", std::nullopt, true},
    {"couple", "couple_json", std::nullopt, true},
    {"delta", "delta_json", std::nullopt, true},
    {"index.build", "index_json", std::nullopt, true},
    {"index.check", "check_freshness_json", std::nullopt, true},
    {"index.coverage", "coverage_json", std::nullopt, true},
    {"index.coverage", "coverage_inventory_json", std::nullopt, true},
    {"index.orphans", "orphans_json", std::nullopt, false},
    {"index.render", "render_json", std::nullopt, false},
    {"interface.verify", "interface_verify_json", std::nullopt, false},
    {"library.load-config", "load_config_json", std::nullopt, false},
    {"library.scaffold-init", "scaffold_init_json", std::nullopt, false},
    {"library.scaffold-init-opts", "scaffold_init_opts_json", std::nullopt, false},
    {"lint", "lint_json", std::nullopt, true},
    {"registry.closure", "closure_json", std::nullopt, true},
    {"registry.impacts", "query_json", "impacts", false},
    {"registry.list", "query_json", "list", false},
    {"registry.moves", "query_json", "moves", false},
    {"registry.obligation", "query_json", "obligation", false},
    {"registry.plan", "query_json", "plan", false},
    {"registry.relationships", "query_json", "relationships", false},
    {"registry.show", "query_json", "show", false},
    {"registry.status-report", "query_json", "status-report", false},
    {"registry.traceability", "traceability_json", std::nullopt, true},
    {"scope.compare", "scope_compare_json", std::nullopt, false},
    {"scope.evaluate", "scope_json", std::nullopt, true},
    {"verify-attestation", "verify_attestation_json", std::nullopt, true},
    {"verify-attestation", "verify_snapshot_attestation_json", std::nullopt, true},
    {"verify-attestation", "verify_spec_attestation_json", std::nullopt, true},
    {"verify.affected", "affected_json", std::nullopt, false},
    {"verify.plan", "verify_plan_json", std::nullopt, true},
};

}  // namespace

// Views a static array, so nothing is copied and the span stays valid for the whole run. A version
// is repeated in each row of its axis: `verdict` is 1.1.0 and `read` is 0.11.0 throughout, so a
// version change must touch all rows of that axis. Rows on the `unversioned` axis carry an empty
// version. The schema file can't be derived from the schema name: `affected-selection` goes with
// `affected.schema.json`, and most rows have no file. A caller sees the unsorted order: `delta`
// gives its `verdict` row before its `delta` row, which a sort by axis turns round.
std::span<const OutputSchemaRow> output_schema_rows() {
  return kOutputSchemas;
}
// Views a static array, valid for the whole run. A function name is no key by itself: `query_json`
// serves eight registry operations, told apart by the selector, which in those rows equals the
// operation name after `registry.`; the other rows have no selector. An operation name is no key
// either: `attest` and `verify-attestation` have three rows each and `index.coverage` has two. The
// order is unsorted here: `coverage_json` stands before `coverage_inventory_json`, while a sort by
// function puts the second first, since `i` comes before `j`.
std::span<const FacadeRow> facade_rows() {
  return kFacades;
}

}  // namespace brackwell::catalog_tables
