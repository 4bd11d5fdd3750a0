#pragma once
// `index coverage`: how firmly the specs claim the governed source tree,
// from a fresh committed index, the registry and the corpus; the file list
// that `[coverage] governed_scope` is matched against; the text and JSON
// forms of the report.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"
#include "core/workspace/coverage_report.h"

namespace brackwell {

class GovernedSources;  // territories.h

std::string_view coverage_source_name(CoverageSource source);
std::string_view near_miss_reason_name(NearMissReason reason);

struct CoverageFileList {
  std::vector<std::string> files;
  CoverageSource source = CoverageSource::Tracked;
};

// The tracked files and the untracked ones git does not ignore.
Result<CoverageFileList> list_tracked_files(const std::filesystem::path& root);

// The `--paths-from` list (`read_paths_list_file`), with the supplied source.
Result<CoverageFileList> read_paths_from_file(const std::filesystem::path& path);

// Refuses a stale index or one with unresolved claims. The list is used only
// when a governed scope is configured; without one the repository is walked.
Result<CoverageReport> compute_index_coverage(const Config& config,
                                              const std::filesystem::path& root,
                                              const std::optional<CoverageFileList>& files);

// The same figures from an index the caller has loaded and proven fresh.
Result<CoverageReport> compute_loaded_index_coverage(const Config& config,
                                                     const std::filesystem::path& root,
                                                     const CodebaseIndex& index,
                                                     const std::optional<CoverageFileList>& files);
// The same over the package source files the caller has collected with
// collect_package_source_files, so that they are walked once; given the
// near-miss headers of the index's packages (as the index build finds them)
// and the committed registry's records, neither is read again.
Result<CoverageReport> compute_loaded_index_coverage(
    const Config& config, const std::filesystem::path& root, const CodebaseIndex& index,
    const std::optional<CoverageFileList>& files, const GovernedSources& sources,
    const std::vector<NearMissHeader>* near_miss_headers = nullptr,
    const std::vector<SpecRecord>* records = nullptr);

// Every line ends in "\n".
std::string render_coverage_report(const CoverageReport& report);

Json serialize_coverage_report(const CoverageReport& report);

// What `--fail-on-untraced` tells on standard error when there is no source
// file to assert about: two lines, the last without its line feed.
std::string explain_empty_coverage(const CoverageReport& report);

}  // namespace brackwell
