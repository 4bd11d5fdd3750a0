/*
 * Answers questions about the registry: lists, single specs, status counts, relationships,
 * obligations, closures, impacts, traceability, moves and the work plan. run_registry loads the
 * configuration and the registry once, lends both to the handlers through Registry, and lets
 * overload resolution choose the run function for the alternative in the verb. A handler checks
 * its options, queries the document, returns an error before printing, and then writes JSON or
 * text. A move lookup is the one answer that can give exit code 1 for what it found.
 */
#include "cli/read_answers.h"
#include "cli/runners.h"
#include "core/compile/loader.h"
#include "core/config/config.h"
#include "core/content/content_resolver.h"
#include "core/index/usable_index.h"
#include "core/queries/closure.h"
#include "core/queries/impacts.h"
#include "core/queries/move_lookup.h"
#include "core/queries/obligation_lookup.h"
#include "core/queries/relationships.h"
#include "core/queries/resolve_spec.h"
#include "core/queries/spec_listing.h"
#include "core/queries/spec_show.h"
#include "core/queries/traceability.h"
#include "core/queries/work_plan.h"
#include "core/records/show_document.h"
#include "core/support/read_document.h"
#include "core/support/stdout.h"

namespace brackwell {
namespace {

// Borrows its three parts and owns none. They have to outlive each handler call, and so do the
// results that point into the document.
struct Registry {
  const std::filesystem::path& root;
  const Config& config;
  const RegistryDocument& document;
};

RunResult run(const Registry& r, const RegistryVerb::List& list) {
  std::optional<Status> status;
  if (list.status) {
    auto parsed = parse_status_filter(*list.status);
    if (!parsed) return fail(std::move(parsed.error()));
    // Set only after the text has parsed, so a misspelt status is refused and not treated as no
    // filter.
    status = *parsed;
  }
  // Looked at before the full listing, so ids_only together with json gives an array of bare ids
  // and no records.
  if (list.ids_only) {
    std::vector<std::string> ids = list_spec_ids(r.document, status);
    if (list.json) return print_read_document(Json(ids));
    print_lines(ids);
    return 0;
  }
  // These are pointers into the registry document, so the specs are not copied and stay usable
  // only while the document lives.
  std::vector<const SpecRecord*> specs = filter_specs(r.document, status);
  if (!list.json) {
    print_lines(render_spec_rows(specs));
    return 0;
  }
  // The whole registry: rendered record by record, not as one tree.
  auto text = read_document_of_items(specs.size(),
                                     [&](size_t i) { return serialize_spec_record(*specs[i]); });
  // The text is complete before any of it is printed, so an error while rendering leaves standard
  // output empty.
  if (!text) return fail(std::move(text.error()));
  print_flush_text(*text);
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::Show& show) {
  auto record = resolve_spec(r.document, show.id);
  if (!record) return fail(std::move(record.error()));
  // The shard is looked up by the id of the record found, not by the reference the user typed,
  // which need not be the same text.
  auto hash = read_spec_shard(r.config, r.root, (*record)->id);
  if (!hash) return fail(std::move(hash.error()));
  if (show.json) return print_read_document(build_show_document(**record, *hash));
  print_lines(render_show_lines(**record, *hash));
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::StatusReport& report) {
  const StatusCounts counts = count_statuses(r.document);
  if (report.json) return print_read_document(status_counts_json(counts, report.nonzero_only));
  print_lines(render_status_counts(counts, report.nonzero_only));
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::Relationships& relationships) {
  auto neighborhood = query_relationships(r.document, relationships.id);
  if (!neighborhood) return fail(std::move(neighborhood.error()));
  if (relationships.json) return print_read_document(relationships_json(*neighborhood));
  print_lines(render_relationships(*neighborhood));
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::Obligation& obligation) {
  auto found = query_obligation(r.document, obligation.reference);
  if (!found) return fail(std::move(found.error()));
  // The shard belongs to the spec that holds the obligation, so the obligation has to be found
  // before its hash can be read.
  auto hash = read_spec_shard(r.config, r.root, found->spec->id);
  if (!hash) return fail(std::move(hash.error()));
  if (obligation.json) return print_read_document(obligation_answer_json(*found, *hash));
  print_lines(render_obligation_lines(*found, *hash));
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::Closure& closure) {
  // The request is checked by itself first, so a malformed one is refused before resolve_closure
  // does any work.
  auto request = read_closure_request(closure.request);
  if (!request) return fail(std::move(request.error()));
  auto resolved = resolve_closure(r.config, r.root, r.document, *request);
  if (!resolved) return fail(std::move(resolved.error()));
  if (closure.json) return print_read_document(serialize_closure_document(*resolved));
  print_lines(render_closure_lines(*resolved));
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::Impacts& impacts) {
  auto report = query_impacts(r.document, impacts.target, impacts.declared_by);
  if (!report) return fail(std::move(report.error()));
  if (impacts.json) return print_read_document(impacts_report_json(*report));
  print_lines(render_impacts(*report));
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::Traceability& traceability) {
  // The state filter starts unset and is filled below once its text has parsed; the other two
  // filters are passed on as given.
  TraceFilters filters{traceability.declared_by, traceability.obligation, std::nullopt};
  if (traceability.state) {
    auto state = parse_trace_state(*traceability.state);
    if (!state) return fail(std::move(state.error()));
    filters.state = *state;
  }
  auto index = load_committed_index(r.config, r.root);
  if (!index) return fail(std::move(index.error()));
  // Null stands for having no committed index, which is no error here. The resolver and the query
  // get the same pointer, so both work from the same view.
  const CodebaseIndex* held = *index ? &**index : nullptr;
  WorktreeSelectorResolver worktree(r.config, r.root, &r.document, held);
  // The probe captures worktree by reference, so worktree must stay alive until query_traceability
  // has returned.
  SelectorProbe probe = [&](const ContentSelector& selector) { return worktree.resolve(selector); };
  auto report = query_traceability(r.config, r.root, r.document, held, filters, probe);
  if (!report) return fail(std::move(report.error()));
  if (traceability.json) return print_read_document(traceability_report_json(*report));
  print_lines(render_traceability(*report));
  return 0;
}

RunResult run(const Registry& r, const RegistryVerb::Moves& moves) {
  // Without a path the question is a plain listing and the code is 0. With one it is a lookup,
  // whose finding gives 1.
  if (!moves.path) {
    const std::vector<MoveListEntry> entries = list_moves(r.document);
    if (moves.json) return print_read_document(move_list_json(entries));
    print_lines(render_move_list(entries));
    return 0;
  }
  const MoveLookup lookup = lookup_move(r.document, *moves.path);
  const uint8_t code = is_move_finding(lookup) ? 1 : 0;
  // Settled before printing, so that a reader who closes the pipe early does not turn a finding
  // into a pass.
  settle_exit_status(code);
  if (moves.json) {
    if (auto printed = print_read_document(move_lookup_json(lookup)); !printed) return printed;
  } else {
    print_lines(render_moves(lookup));
  }
  return code;
}

RunResult run(const Registry& r, const RegistryVerb::Plan& plan) {
  auto report = plan_work(r.document);
  if (!report) return fail(std::move(report.error()));
  // The whole plan is computed even when only the next step is wanted, so a registry that cannot
  // be planned fails in both forms.
  if (plan.next) {
    if (plan.json) return print_read_document(plan_next_json(*report));
    print_escaped_line_text(render_plan_next(*report));
    return 0;
  }
  if (plan.json) return print_read_document(plan_report_json(*report));
  print_lines(render_plan(*report));
  return 0;
}

}  // namespace

RunResult run_registry(const std::filesystem::path& root, const RegistryVerb& verb) {
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  // Loaded before any option is looked at, so a registry that cannot be
  // read is reported first whatever else is wrong.
  auto registry = load_registry(*config, root);
  if (!registry) return fail(std::move(registry.error()));
  // Refers to locals of this function, which is enough because the visit below finishes before
  // they go.
  const Registry r{root, *config, *registry};
  // An alternative added to the verb without a matching run overload does not compile, so none can
  // be left out unnoticed.
  return std::visit([&](const auto& sub) { return run(r, sub); }, verb.value);
}

}  // namespace brackwell
