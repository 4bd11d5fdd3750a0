/*
 * Turns an index held in memory into output for readers: a markdown document, and a split of its
 * orphaned specs given as JSON or text lines. Pointers or copies are sorted, not the index itself,
 * and each function returns a fresh value, so calls share no state. split_orphaned_specs comes
 * first; its result then goes to the JSON or the text form.
 */
#include "core/index/index_reports.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "core/records/enums.h"
#include "core/support/report_rows.h"
#include "core/support/text.h"

namespace brackwell {

namespace {

// Pairs a diagnostic with its severity word so that errors and warnings can be sorted as one list.
// It points into the index, which must outlive it.
struct LabelledDiagnostic {
  const Diagnostic* diagnostic;
  std::string_view label;
};

// A missing path gives an empty key, so within one code the diagnostics without a path come first.
std::string_view path_key(const Diagnostic& diagnostic) {
  return diagnostic.path ? std::string_view(*diagnostic.path) : std::string_view();
}

}  // namespace

std::string render_index_markdown(const Config& config, const CodebaseIndex& index) {
  std::string out;
  auto line = [&out]<class... Args>(fmt::format_string<Args...> format, Args&&... args) {
    append_escaped_line(out, fmt::format(format, std::forward<Args>(args)...));
  };
  line("# {} codebase index", config.branding.indexer_id);
  out += '\n';
  line("- schemaVersion: {}", index.schema_version);
  line("- contentHash: {}", index.build.content_hash);

  out += "\n## Packages\n\n| name | path | kind | version | spec |\n|---|---|---|---|---|\n";
  std::vector<const PackageRecord*> packages;
  for (const PackageRecord& package : index.packages) packages.push_back(&package);
  // Packages that share a name are ordered by path; a pair equal in both keeps its index order.
  std::stable_sort(packages.begin(), packages.end(), [](const auto* a, const auto* b) {
    return std::tie(a->name, a->path) < std::tie(b->name, b->path);
  });
  for (const PackageRecord* package : packages)
    line("| {} | {} | {} | {} | {} |", package->name, package->path,
         package_kind_words().name(package->kind), package->version.value_or("-"),
         package->spec_ref.value_or("-"));

  out += "\n## Traceability\n\n| spec | status | paths | units |\n|---|---|---|---|\n";
  std::vector<const TraceMapping*> mappings;
  for (const TraceMapping& mapping : index.traceability.mappings) mappings.push_back(&mapping);
  std::stable_sort(mappings.begin(), mappings.end(),
                   [](const auto* a, const auto* b) { return a->spec_id < b->spec_id; });
  for (const TraceMapping* mapping : mappings)
    line("| {} | {} | {} | {} |", mapping->spec_id, mapping->spec_status.value_or("-"),
         mapping->implementing_paths.size(), mapping->resolved_units.size());

  // Takes the items by value, so sorting them leaves the index alone, and writes no heading when
  // there are none.
  auto bullet_section = [&](std::string_view heading, std::vector<std::string> items) {
    if (items.empty()) return;
    std::sort(items.begin(), items.end());
    out += fmt::format("\n### {}\n\n", heading);
    for (const std::string& item : items) line("- {}", item);
  };
  bullet_section("Orphaned specs", index.traceability.orphaned_specs);
  bullet_section("Untraced code", index.traceability.untraced_code);

  std::vector<LabelledDiagnostic> diagnostics;
  // Errors go in before warnings and the sort below is stable, so an error precedes a warning of
  // the same code and path. Across codes the code decides: a warning coded A1 comes before an
  // error coded B1.
  for (const Diagnostic& d : index.diagnostics.errors) diagnostics.push_back({&d, "error"});
  for (const Diagnostic& d : index.diagnostics.warnings) diagnostics.push_back({&d, "warning"});
  if (diagnostics.empty()) return out;
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const auto& a, const auto& b) {
    // path_key returns a temporary, which std::tie could not bind, hence make_tuple over views.
    return std::make_tuple(std::string_view(a.diagnostic->code), path_key(*a.diagnostic)) <
           std::make_tuple(std::string_view(b.diagnostic->code), path_key(*b.diagnostic));
  });
  out += "\n## Diagnostics\n\n";
  for (const auto& [d, label] : diagnostics) {
    if (d->path) {
      line("- {} [{}] {} ({})", d->code, label, d->message, *d->path);
    } else {
      line("- {} [{}] {}", d->code, label, d->message);
    }
  }
  return out;
}

OrphanSplit split_orphaned_specs(const CodebaseIndex& index,
                                 const std::vector<SpecRecord>& records) {
  // Sorting a copy before the split leaves both result lists in order, as ids are appended in
  // turn.
  std::vector<std::string> ids = index.traceability.orphaned_specs;
  std::sort(ids.begin(), ids.end());
  OrphanSplit split;
  for (std::string& id : ids) {
    auto record = std::find_if(records.begin(), records.end(),
                               [&id](const SpecRecord& r) { return r.id == id; });
    bool orphaned = false;
    if (record != records.end()) {
      const auto implementation = record->implementation;
      // Completeness is tested before the status, so a complete spec is orphaned even while its
      // status is Draft.
      if (implementation == Implementation::Complete) {
        orphaned = true;
      } else if (implementation != Implementation::Pending &&
                 implementation != Implementation::InProgress) {
        orphaned = record->status != Status::Draft;
      }
    }
    (orphaned ? split.orphaned : split.in_flight).push_back(std::move(id));
  }
  return split;
}

Json serialize_orphan_split(const OrphanSplit& split) {
  // Both keys are written even when their lists are empty, unlike the text form, which then yields
  // no lines.
  return Json{{"orphaned", split.orphaned}, {"inFlight", split.in_flight}};
}

std::vector<std::string> render_orphan_split(const OrphanSplit& split) {
  std::vector<std::string> lines;
  if (split.orphaned.empty() && split.in_flight.empty()) return lines;
  // With no orphaned ids and one id in flight, the result is five lines: heading, (none), blank,
  // heading, id.
  auto list = [&lines](const std::vector<std::string>& ids) {
    if (ids.empty()) lines.emplace_back("  (none)");
    for (const std::string& id : ids) lines.push_back(fmt::format("  {}", id));
  };
  lines.emplace_back("orphaned (claims nothing that resolves, and is not in flight):");
  list(split.orphaned);
  lines.emplace_back();
  lines.emplace_back("in flight (claims nothing that resolves yet; draft or pending):");
  list(split.in_flight);
  return lines;
}

Json serialize_diagnostic_rows(const std::vector<DiagnosticRow>& rows) {
  Json items = Json::array();
  for (const DiagnosticRow& row : rows) items.push_back(serialize_diagnostic_row(row));
  return items;
}

}  // namespace brackwell
