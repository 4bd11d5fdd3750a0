/*
 * Counts and lists the diagnostics stored in the committed index, and formats them for people. The
 * tally is lenient: it goes through both shard directories, counts what reads and passes the
 * schema check, and records the names of the rest. The row listing is strict and fails with the
 * first bad shard, because it goes through read_committed_index. The names recorded by the tally
 * can be passed to annotate_unreadable_shards, which marks them in a text or appends them.
 */
#include "core/index/diagnostics_tally.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "core/index/committed_index.h"
#include "core/index/index_files.h"
#include "core/records/index_records.h"
#include "core/support/schema_version.h"
#include "core/support/text.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnreadableMark = "(unreadable: not counted in the diagnostics tally)";

// The caller picks the total, errors or warnings, while both severities add to the same map by
// code.
void count(DiagnosticsTally& tally, const std::vector<Diagnostic>& diagnostics, uint64_t& total) {
  for (const Diagnostic& diagnostic : diagnostics) {
    ++total;
    ++tally.by_code[diagnostic.code];
  }
}

// Each file of the directory through `read`; what does not read is named.
template <class Read>
void tally_dir(const fs::path& dir, std::string_view label, DiagnosticsTally& tally, Read read) {
  auto files = list_committed_files(dir);
  // A directory that cannot be listed is recorded once, as its label with a slash, and the other
  // directory is still read.
  if (!files) {
    tally.unreadable.push_back(fmt::format("{}/", label));
    return;
  }
  for (const DerivedFile& file : *files)
    if (!read(file.bytes)) tally.unreadable.push_back(fmt::format("{}/{}", label, file.name));
}

template <class Shard>
bool accepted(const ReadResult<Shard>& shard) {
  // The parse result is tested first, since the version can only be read from a shard that parsed.
  return shard && check_schema_version(kIndexSchema, shard->schema_version).has_value();
}

}  // namespace

Result<DiagnosticsTally> load_committed_shards(const Config& config, const fs::path& root) {
  auto dir = require_committed_index_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  DiagnosticsTally tally;
  tally_dir(*dir / kSpecShardDir, kSpecShardDir, tally, [&](std::string_view bytes) {
    auto shard = read_index_spec_shard(bytes);
    // Rejected before anything is counted, so a shard is either tallied in full or named as
    // unreadable, never both.
    if (!accepted(shard)) return false;
    count(tally, shard->diagnostics.errors, tally.errors);
    count(tally, shard->diagnostics.warnings, tally.warnings);
    return true;
  });
  // Package shards add no counts; they are read only to find the ones that are unreadable.
  tally_dir(*dir / kPackageShardDir, kPackageShardDir, tally,
            [](std::string_view bytes) { return accepted(read_index_package_shard(bytes)); });
  // Puts the names of both directories in one order that does not depend on how they were visited.
  std::sort(tally.unreadable.begin(), tally.unreadable.end());
  return tally;
}

bool has_unresolved_diagnostics(const DiagnosticsTally& tally) {
  // One occurrence of either code is enough, and an entry with a zero count does not qualify.
  for (std::string_view code : {"W-001", "W-002"}) {
    auto found = tally.by_code.find(std::string(code));
    if (found != tally.by_code.end() && found->second > 0) return true;
  }
  return false;
}

std::string format_diagnostic_tally(const DiagnosticsTally& tally) {
  std::vector<std::string> entries;
  for (const auto& [code, n] : tally.by_code) entries.push_back(fmt::format("{} {}", n, code));
  // Two warnings of code W-001 and no errors give "2 warning(s), 0 error(s): 2 W-001".
  return fmt::format("{} warning(s), {} error(s): {}", tally.warnings, tally.errors,
                     fmt::join(entries, ", "));
}

std::string index_diagnostics_suffix(const DiagnosticsTally& tally) {
  // Unreadable shards do not show here: with both totals at zero the suffix is empty even if some
  // were skipped.
  if (tally.warnings == 0 && tally.errors == 0) return {};
  return fmt::format(" ({})", format_diagnostic_tally(tally));
}

Result<std::vector<DiagnosticRow>> list_committed_diagnostics(const Config& config,
                                                              const fs::path& root) {
  auto shards = read_committed_index(config, root);
  if (!shards) return fail(std::move(shards.error()));
  std::vector<DiagnosticRow> rows;
  for (const IndexSpecShard& shard : shards->specs) {
    auto add = [&](const std::vector<Diagnostic>& diagnostics, Severity severity) {
      for (const Diagnostic& d : diagnostics)
        rows.push_back({shard.mapping.spec_id, severity, d.code, d.message, d.path});
    };
    add(shard.diagnostics.errors, Severity::Error);
    add(shard.diagnostics.warnings, Severity::Warning);
  }
  // std::optional orders an absent path before any present one.
  std::stable_sort(rows.begin(), rows.end(), [](const DiagnosticRow& a, const DiagnosticRow& b) {
    // Severity is not part of the key. For rows equal in all four fields the stable sort keeps the
    // order of insertion, so within a shard errors stay ahead of warnings.
    return std::tie(a.spec_id, a.code, a.path, a.message) <
           std::tie(b.spec_id, b.code, b.path, b.message);
  });
  return rows;
}

std::string annotate_unreadable_shards(std::string_view text,
                                       const std::vector<std::string>& unreadable) {
  // Remembers which names were found in the text, so that the loop at the end adds only the
  // missing ones.
  std::vector<bool> marked(unreadable.size(), false);
  std::vector<std::string> lines;
  // The bound includes the size so that a final newline survives: "a\n" gives the lines "a" and
  // "", which join back to "a\n".
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A carriage return is dropped only before a newline; one at the very end of the text stays.
    if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
    start = end + 1;
    std::string_view rest = trim_white_space_start(line);
    // The name is all that follows the first space after the indent, so "  changed x/a.json" names
    // "x/a.json". It must equal an entry exactly, and a line with further words after the name
    // gets no mark.
    size_t space = rest.find(' ');
    std::string out(line);
    if (space != std::string_view::npos) {
      std::string_view named = rest.substr(space + 1);
      auto found = std::find(unreadable.begin(), unreadable.end(), named);
      if (found != unreadable.end()) {
        marked[found - unreadable.begin()] = true;
        out += ' ';
        out += kUnreadableMark;
      }
    }
    lines.push_back(std::move(out));
    // Without this stop, the last line would rely on the loop bound alone, with start already one
    // past the size.
    if (end == text.size()) break;
  }
  for (size_t i = 0; i < unreadable.size(); ++i)
    if (!marked[i])
      lines.push_back(fmt::format("  unreadable {} {}", unreadable[i], kUnreadableMark));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace brackwell
