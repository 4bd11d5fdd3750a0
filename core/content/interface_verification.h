#pragma once
// Checking the pins that local specs hold on specs of other corpora against
// checkouts of those corpora that the caller names: the content digest of
// each cited spec and the digests of its pinned sections, recomputed from
// the export. An export is read only below its directory; nothing is
// written and no child process is started.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/content/interface_report.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

// Corpus name to its export directory, as named (relative to the current
// directory, not the repository).
using ExportMap = std::map<std::string, std::filesystem::path>;

// The `--export CORPUS=DIR` texts in the order given; the first bad one is a
// usage error.
Result<ExportMap> parse_export_map(const std::vector<std::string>& texts);

struct ExportedSpec {
  std::string path;  // <specs_dir>/<name>/spec.md below the export, '/'-joined
  std::string text;  // the whole file, frontmatter included
};

// Cited name to its spec; a name whose spec.md is not there has no entry.
using ExportedCorpus = std::map<std::string, ExportedSpec>;

// The export's own configuration (or the defaults), then each cited
// `<specs_dir>/<name>/spec.md` that exists. A configuration file, a specs
// directory or a cited spec that resolves outside the export is refused,
// never read.
Result<ExportedCorpus> load_exported_corpus(std::string_view corpus,
                                            const std::filesystem::path& directory,
                                            const std::set<std::string>& cited);

// The checks of the registry's references (those of the spec the filter
// names, when one is given) against the loaded exports.
Result<InterfaceReport> check_interface_references(
    const RegistryDocument& registry, const std::map<std::string, ExportedCorpus>& corpora,
    const std::optional<std::string>& spec_filter);

// The local corpus compiled and its committed registry required fresh (the
// stale error otherwise) and loaded; every export loaded with the specs any
// local reference cites in its corpus; then the checks.
Result<InterfaceReport> verify_interface_references(const Config& config,
                                                    const std::filesystem::path& root,
                                                    const ExportMap& exports,
                                                    const std::optional<std::string>& spec_filter);

}  // namespace brackwell
