/*
 * Answers questions about the index: its markdown form, orphaned specs, stored diagnostics, the
 * owners of a path and source coverage. run_index_report picks the function by the alternative the
 * verb holds; that function asks the core for a result, returns an error at once, and otherwise
 * prints a JSON document or text. Coverage alone turns a finding into exit code 1, and it settles
 * that code before it prints.
 */
#include <fmt/format.h>

#include "cli/index_reports.h"
#include "cli/read_answers.h"
#include "core/compile/loader.h"
#include "core/index/committed_index.h"
#include "core/index/diagnostics_tally.h"
#include "core/index/index_coverage.h"
#include "core/index/index_reports.h"
#include "core/index/path_owners.h"
#include "core/support/portable_path.h"
#include "core/support/read_document.h"
#include "core/support/stdout.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

RunResult run_render(const fs::path& root, const Config& config) {
  auto index = load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  print_flush_text(render_index_markdown(config, *index));
  return 0;
}

RunResult run_orphans(const fs::path& root, const Config& config, const IndexVerb::Orphans& verb) {
  auto index = load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  // Without a registry every orphaned spec counts as in flight.
  auto records = load_registry_records_if_any(config, root);
  // An error here ends the run. It is not taken as having no registry, which would count every
  // orphan as in flight.
  if (!records) return fail(std::move(records.error()));
  const OrphanSplit split = split_orphaned_specs(*index, *records);
  if (verb.json) return print_read_document(serialize_orphan_split(split));
  print_lines(render_orphan_split(split));
  return 0;
}

RunResult run_diagnostics(const fs::path& root, const Config& config,
                          const IndexVerb::Diagnostics& verb) {
  auto rows = list_committed_diagnostics(config, root);
  if (!rows) return fail(std::move(rows.error()));
  if (verb.json) return print_read_document(serialize_diagnostic_rows(*rows));
  // A row without a path still prints all its fields, with "-" in the third place, as in "  CODE
  // [spec] [-] message".
  for (const DiagnosticRow& row : *rows)
    print_escaped_line("  {} [{}] [{}] {}", row.code, row.spec_id, row.path.value_or("-"),
                       row.message);
  return 0;
}

RunResult run_owner(const fs::path& root, const Config& config, const IndexVerb::Owner& verb) {
  auto path = parse_path_argument(verb.path);
  // The parser's error becomes a usage error prefixed with "index owner", and a malformed path is
  // refused before the owners are looked up.
  if (!path) return fail(CommandError::usage(fmt::format("index owner {}", path.error())));
  auto owners = report_path_owner(config, root, *path);
  if (!owners) return fail(std::move(owners.error()));
  if (verb.json) return print_read_document(serialize_path_owners(*owners));
  print_lines(render_path_owners(*owners));
  return 0;
}

RunResult run_coverage(const fs::path& root, const Config& config,
                       const IndexVerb::Coverage& verb) {
  // A list given is always read, so that a bad one is refused whatever the
  // configuration; git is asked for the tracked files only when a governed
  // scope needs them.
  std::optional<CoverageFileList> files;
  if (verb.paths_from || !config.coverage.governed_scope.empty()) {
    auto listed =
        verb.paths_from ? read_paths_from_file(*verb.paths_from) : list_tracked_files(root);
    if (!listed) return fail(std::move(listed.error()));
    // When neither a list nor a governed scope is present, files stays unset, which
    // compute_index_coverage can tell apart from a list that was read and is empty.
    files = std::move(*listed);
  }
  auto report = compute_index_coverage(config, root, files);
  if (!report) return fail(std::move(report.error()));
  // No source files at all counts as untraced, so an empty scope cannot pass as full coverage.
  // With 12 source files, one of them in floor_only_files and none unclaimed, this is true as
  // well.
  const bool untraced = report->source_files == 0 || !report->floor_only_files.empty() ||
                        !report->unclaimed_files.empty();
  // Without fail_on_untraced the gaps still appear in the report, but the code stays 0.
  const uint8_t code = verb.fail_on_untraced && untraced ? 1 : 0;
  settle_exit_status(code);
  if (verb.json) {
    // Only a failed print returns here. A successful one falls through, so that the caller gets
    // code and not the printer's own result.
    if (auto printed = print_read_document(serialize_coverage_report(*report)); !printed)
      return printed;
  } else {
    print_flush_text(render_coverage_report(*report));
  }
  if (verb.fail_on_untraced && report->source_files == 0)
    print_error_line(explain_empty_coverage(*report));
  return code;
}

}  // namespace

RunResult run_index_report(const fs::path& root, const Config& config, const IndexVerb& verb) {
  return std::visit(
      [&](const auto& sub) -> RunResult {
        using T = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<T, IndexVerb::Render>) return run_render(root, config);
        if constexpr (std::is_same_v<T, IndexVerb::Orphans>) return run_orphans(root, config, sub);
        if constexpr (std::is_same_v<T, IndexVerb::Diagnostics>)
          return run_diagnostics(root, config, sub);
        if constexpr (std::is_same_v<T, IndexVerb::Owner>) return run_owner(root, config, sub);
        if constexpr (std::is_same_v<T, IndexVerb::Coverage>)
          return run_coverage(root, config, sub);
        // Reached only by an alternative that none of the tests above matches; for the others a
        // return has already been taken.
        return fail(CommandError::internal("`index check` is run by the index verb itself"));
      },
      verb.value);
}

}  // namespace brackwell
