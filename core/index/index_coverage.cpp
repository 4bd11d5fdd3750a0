/*
 * Computes the coverage report of a repository and turns it into text or JSON. The entry that
 * loads the index itself first has it proven fresh, then passes it on with the near misses kept
 * from the freshness build. The overload that does the counting narrows the governed scope to
 * listed files, has the files assigned to packages, then adds planned units and near misses,
 * reading for itself whichever of the two the caller did not hand over. Both output forms work
 * from the finished report alone.
 */
#include "core/index/index_coverage.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/compile/loader.h"
#include "core/git/git_command.h"
#include "core/index/committed_index.h"
#include "core/index/freshness.h"
#include "core/index/near_miss_headers.h"
#include "core/index/package_sources.h"
#include "core/index/paths_list.h"
#include "core/index/spec_corpus.h"
#include "core/index/stale_reports.h"
#include "core/queries/unit_keys.h"
#include "core/refs/unit_ref.h"
#include "core/support/text.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/repo_walk.h"
#include "core/workspace/territories.h"

namespace brackwell {

namespace fs = std::filesystem;

// The enumerator's value is the position in the table, so the names must stand in the order of the
// enum. An enumerator added without a name here would read past the array.
std::string_view coverage_source_name(CoverageSource source) {
  static constexpr std::string_view kNames[] = {"tracked", "supplied", "walk"};
  return kNames[static_cast<size_t>(source)];
}

// Looked up by position, as in coverage_source_name. The text and the JSON report both print these
// words, so a changed spelling shows in both.
std::string_view near_miss_reason_name(NearMissReason reason) {
  static constexpr std::string_view kNames[] = {"outside-window", "unknown-spec",
                                                "doc-comment-marker"};
  return kNames[static_cast<size_t>(reason)];
}

Result<CoverageFileList> list_tracked_files(const fs::path& root) {
  // The listed paths are later compared with repository-relative ones, while git prints them
  // relative to the directory it runs in, so root must pass this check before the list is taken.
  if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
  // With -z git ends each name with a NUL and does not quote unusual characters; quoted names
  // would not match the scope. A path in an unfinished merge can be printed more than once, which
  // does no harm because the list ends up in a set.
  auto run = run_git(root, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"});
  if (!run)
    return fail(CommandError::io(
        fmt::format("[coverage] governed_scope needs the tracked-file list, and git could not be "
                    "run ({}); run inside a git repository, or pass `--paths-from FILE`",
                    run.error())));
  // Git did start here but exited with a failure, so the message carries its exit code and error
  // text instead of the reason it could not be run.
  if (!run->success())
    return fail(CommandError::io(fmt::format(
        "[coverage] governed_scope needs the tracked-file list, and `git ls-files` exited {}: "
        "{}; run inside a git repository, or pass `--paths-from FILE`",
        exit_code_text(*run), trimmed_stderr(*run))));
  CoverageFileList list{{}, CoverageSource::Tracked};
  // A name that is not valid UTF-8 is decoded with losses and does not fail the whole list.
  for (std::string& entry : collect_split_entries(run->out, '\0'))
    list.files.push_back(decode_utf8_lossy(entry));
  return list;
}

Result<CoverageFileList> read_paths_from_file(const fs::path& path) {
  auto paths = read_paths_list_file(path);
  if (!paths) return fail(std::move(paths.error()));
  return CoverageFileList{std::move(*paths), CoverageSource::Supplied};
}

namespace {

// The planned units of the registry that the index does not yet place.
std::vector<std::string> collect_planned_territory(const std::vector<SpecRecord>& records,
                                                   const CodebaseIndex& index) {
  // Both sides are written as "<spec id>: <unit>" and compared as text, so collect_unit_keys and
  // format_unit_ref must spell a unit alike. If spec 012 declares units x and y and the index
  // places only x, "012: y" remains.
  std::vector<std::string> planned;
  for (const SpecRecord& record : records)
    for (const std::string& key : collect_unit_keys(record))
      planned.push_back(fmt::format("{}: {}", record.id, key));
  if (planned.empty()) return planned;
  std::sort(planned.begin(), planned.end());
  // A unit counts as placed only with at least one location. One that the index lists without a
  // location stays planned.
  std::set<std::string, std::less<>> placed;
  for (const TraceMapping& mapping : index.traceability.mappings)
    for (const ResolvedUnit& unit : mapping.resolved_units)
      if (!unit.locations.empty())
        placed.insert(fmt::format("{}: {}", mapping.spec_id, format_unit_ref(unit.unit)));
  std::erase_if(planned, [&placed](const std::string& entry) { return placed.contains(entry); });
  return planned;
}

// The slower way, for callers that bring no near-miss list: the spec corpus is read for its ids,
// then the sources of the index's packages. A corpus that cannot be read fails the whole report.
Result<std::vector<NearMissHeader>> collect_near_misses(const Config& config, const fs::path& root,
                                                        const CodebaseIndex& index) {
  auto corpus = read_spec_corpus(config, root);
  if (!corpus) return fail(std::move(corpus.error()));
  SpecIdSet ids;
  for (const CorpusSpec& spec : *corpus) ids.insert(spec.id);
  return find_package_near_misses(read_package_sources(config, root, index.packages), ids);
}

}  // namespace

Result<CoverageReport> compute_index_coverage(const Config& config, const fs::path& root,
                                              const std::optional<CoverageFileList>& files) {
  // The freshness build reads every package source for its headers: the
  // near misses are kept from that reading, of the packages a fresh index has.
  auto freshness =
      check_index_freshness(config, root, IndexBuildOptions{.near_miss_headers = true});
  if (!freshness) return fail(std::move(freshness.error()));
  // The refusal comes before the load, so no figure is computed from an index that does not pass.
  if (auto fresh = require_fresh_index(*freshness); !fresh) return fail(std::move(fresh.error()));
  auto index = load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  // This refers into freshness, which must stay alive until the call below has copied the headers
  // into the report. A missing list becomes a null pointer, which makes the callee collect the
  // headers itself.
  const std::optional<std::vector<NearMissHeader>>& near_misses = freshness->near_miss_headers;
  return compute_loaded_index_coverage(config, root, *index, files,
                                       collect_package_source_files(config, root, *index),
                                       near_misses ? &*near_misses : nullptr);
}

// Hands over neither near misses nor records, so both are read during the call.
Result<CoverageReport> compute_loaded_index_coverage(const Config& config, const fs::path& root,
                                                     const CodebaseIndex& index,
                                                     const std::optional<CoverageFileList>& files) {
  return compute_loaded_index_coverage(config, root, index, files,
                                       collect_package_source_files(config, root, index));
}

// The two pointers tell "not given" from "none": null makes this function read the data itself,
// while an empty vector is taken as the answer. The scope fields of the report are set only when a
// governed scope is configured, and both output forms go by their presence.
Result<CoverageReport> compute_loaded_index_coverage(
    const Config& config, const fs::path& root, const CodebaseIndex& index,
    const std::optional<CoverageFileList>& files, const GovernedSources& sources,
    const std::vector<NearMissHeader>* near_miss_headers, const std::vector<SpecRecord>* records) {
  CoverageReport report;
  if (!config.coverage.governed_scope.empty()) {
    std::set<std::string> listed;
    CoverageSource source = CoverageSource::Walk;
    if (files) {
      // Listed paths are normalised because they are looked up by exact text against the paths of
      // the governed scope.
      for (const std::string& file : files->files) listed.insert(normalize_path_text(file));
      source = files->source;
    } else {
      listed = list_repo_files(config, root);
    }
    // A path must both match the configured scope and be listed. If the scope matches a.sh and
    // b.sh and only a.sh is listed, b.sh enters no figure.
    std::set<std::string> scope;
    for (const std::string& path : collect_governed_scope(config, root))
      if (listed.contains(path)) scope.insert(path);
    report = assign_files_to_packages(config, index, sources, scope);
    std::vector<std::string> declared;
    const OwningLocations owning(index);
    const PackagePaths packages(index.packages);
    // Sources of a package are already in the package totals, so leaving them out here keeps them
    // from being counted twice. The set is walked in order, which leaves the declared files
    // sorted.
    for (const std::string& path : scope)
      if (!is_package_source_file(packages, path) &&
          is_governed_path(config, owning, packages, scope, path))
        declared.push_back(path);
    report.declared_scope_files = std::move(declared);
    report.enumeration = source;
  } else {
    report = assign_files_to_packages(config, index, sources, {});
  }

  if (records) {
    report.planned_territory = collect_planned_territory(*records, index);
  } else {
    auto loaded = load_registry_records_if_any(config, root);
    if (!loaded) return fail(std::move(loaded.error()));
    report.planned_territory = collect_planned_territory(*loaded, index);
  }
  if (near_miss_headers) {
    report.near_miss_headers = *near_miss_headers;
  } else {
    auto near_misses = collect_near_misses(config, root, index);
    if (!near_misses) return fail(std::move(near_misses.error()));
    report.near_miss_headers = std::move(*near_misses);
  }
  return report;
}

std::string render_coverage_report(const CoverageReport& report) {
  // Returning here also keeps the percentage below from dividing by zero. With 3 of 8 files
  // claimed it prints 37.5%.
  if (report.source_files == 0) return "coverage: no source files under any discovered package\n";
  std::string out = fmt::format(
      "coverage: {}/{} source files specifically claimed ({:.1f}%); {} floor-only, {} "
      "unclaimed\n",
      report.claimed_files, report.source_files,
      static_cast<double>(report.claimed_files) * 100.0 / static_cast<double>(report.source_files),
      report.floor_only_files.size(), report.unclaimed_files.size());
  if (report.declared_scope_files && report.enumeration) {
    // The sets hold views of the report's own strings, which outlive them, so no path is copied.
    const std::set<std::string_view> unowned(report.unclaimed_files.begin(),
                                             report.unclaimed_files.end());
    const std::set<std::string_view> floor_only(report.floor_only_files.begin(),
                                                report.floor_only_files.end());
    const auto& declared = *report.declared_scope_files;
    // A floor-only file counts as unclaimed in this line, though the headline above keeps the two
    // apart. Of 5 declared files with 1 unowned and 1 floor-only, 3 are claimed and 2 unclaimed.
    const size_t unclaimed = std::count_if(declared.begin(), declared.end(), [&](const auto& p) {
      return unowned.contains(p) || floor_only.contains(p);
    });
    out += fmt::format(
        "  declared scope ({}): {} file(s) outside the package totals, {} claimed, {} unclaimed\n",
        coverage_source_name(*report.enumeration), declared.size(), declared.size() - unclaimed,
        unclaimed);
  }
  if (!report.planned_territory.empty()) {
    out +=
        fmt::format("  planned (declared, not yet written): {}\n", report.planned_territory.size());
    // Lines that carry ids or paths go through append_escaped_line, which also supplies the line
    // feed their formats leave out. The lines made of counts bring their own.
    for (const std::string& entry : report.planned_territory)
      append_escaped_line(out, fmt::format("    {}", entry));
  }
  if (!report.near_miss_headers.empty()) {
    out += fmt::format("  near-miss comment headers (claimed nothing): {}\n",
                       report.near_miss_headers.size());
    for (const NearMissHeader& header : report.near_miss_headers)
      append_escaped_line(
          out, fmt::format("    {}:{} {}{}", header.path, header.line,
                           near_miss_reason_name(header.reason),
                           header.spec_id ? fmt::format(" (names {})", *header.spec_id) : ""));
  }
  // An empty package path is shown as "." here, while the JSON form keeps the empty string.
  for (const PackageCoverage& row : report.packages)
    append_escaped_line(
        out, fmt::format("  {} ({}): {}/{} claimed, {} floor-only, {} unclaimed",
                         row.path.empty() ? "." : row.path,
                         row.floor_spec ? fmt::format("floor {}", *row.floor_spec) : "no floor",
                         row.claimed_files, row.source_files, row.floor_only, row.unclaimed));
  // An empty list prints no heading either, so with every file specifically claimed the report
  // ends after the package rows.
  auto path_list = [&out](std::string_view heading, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    out += fmt::format("\n{}\n", heading);
    for (const std::string& path : paths) append_escaped_line(out, "  " + path);
  };
  path_list("floor-only (owned only by a package floor; claim in a spec):",
            report.floor_only_files);
  path_list("unclaimed (no owning spec):", report.unclaimed_files);
  return out;
}

// Optional parts are left out, not written as null, so a reader must test for the key. An empty
// declaredScopeFiles array still says that a scope was configured but held no file outside the
// packages, whereas a missing key says that none was configured.
Json serialize_coverage_report(const CoverageReport& report) {
  Json packages = Json::array();
  for (const PackageCoverage& row : report.packages) {
    Json item{{"path", row.path},
              {"sourceFiles", row.source_files},
              {"claimedFiles", row.claimed_files},
              {"floorOnly", row.floor_only},
              {"unclaimed", row.unclaimed}};
    if (row.floor_spec) item["floorSpec"] = *row.floor_spec;
    packages.push_back(std::move(item));
  }
  Json out{{"sourceFiles", report.source_files},
           {"claimedFiles", report.claimed_files},
           {"floorOnlyFiles", report.floor_only_files},
           {"unclaimedFiles", report.unclaimed_files},
           {"packages", std::move(packages)}};
  if (!report.planned_territory.empty()) out["plannedTerritory"] = report.planned_territory;
  if (!report.near_miss_headers.empty()) {
    Json headers = Json::array();
    for (const NearMissHeader& header : report.near_miss_headers) {
      Json item{{"path", header.path},
                {"line", header.line},
                {"reason", near_miss_reason_name(header.reason)}};
      if (header.spec_id) item["specId"] = *header.spec_id;
      headers.push_back(std::move(item));
    }
    out["nearMissHeaders"] = std::move(headers);
  }
  if (report.declared_scope_files) out["declaredScopeFiles"] = *report.declared_scope_files;
  if (report.enumeration) out["enumeration"] = coverage_source_name(*report.enumeration);
  return out;
}

// Meant for a report whose source_files is zero, which the caller must have checked. Whether there
// are package rows decides between the two causes: no package found, or packages without a source
// file.
std::string explain_empty_coverage(const CoverageReport& report) {
  const std::string_view why =
      report.packages.empty()
          ? "no package was discovered, so there is no tree to assert about. Check [layout] "
            "standalone_rust_workspaces / standalone_npm_packages, and that the workspace "
            "manifest is where layout.cargo_workspace says"
          : "packages were discovered but none contains a source file. Check [index] "
            "resolver_exclusions, which may be pruning the tree";
  return fmt::format(
      "coverage: {}.\n--fail-on-untraced asserts that every source file has a specific owning "
      "spec, and there are none to assert about. Nothing was verified.",
      why);
}

}  // namespace brackwell
