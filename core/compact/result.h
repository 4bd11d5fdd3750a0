#pragma once
// What a compaction produces: every file to write, move and remove, the id
// map as rows and as the corpus map document, and the report of rewrites and
// of retired paths spared or surviving. Computed in memory; only the verb
// applies it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compact/read_record.h"

namespace brackwell {

enum class CitationForm : uint8_t {
  FullId,
  Citation,
  ShortIdArg,
  RetiredPath,
  TitleHeading,
  BareOrdinal,
  ShortIdRef,  // an ordinal where a spec's frontmatter names a spec
};
inline constexpr size_t kCitationFormCount = 7;

// "full-id", "citation", "short-id-arg", "retired-path", "title-heading", "bare-ordinal",
// "short-id-ref".
std::string_view citation_form_name(CitationForm form);

struct RewriteRecord {
  std::string before;
  std::string after;
  size_t line = 0;  // 1-based, in the text the rewrite was applied to
  CitationForm form = CitationForm::FullId;

  bool operator==(const RewriteRecord&) const = default;
};

enum class SparingClause : uint8_t { Negation, HistoricalSection, HistoricalFile };
std::string_view sparing_clause_name(SparingClause clause);

struct LeftAloneOccurrence {
  std::string path;
  std::string text;
  std::string retired;
  size_t line = 0;
  SparingClause clause = SparingClause::Negation;

  bool operator==(const LeftAloneOccurrence&) const = default;
};

struct SurvivingOccurrence {
  std::string path;
  std::string text;
  std::string retired;
  size_t line = 0;

  bool operator==(const SurvivingOccurrence&) const = default;
};

struct RewrittenFile {
  std::string path;           // where it is written
  std::string previous_path;  // where it was read
  std::string content;
};

struct CorpusMapRow {
  std::string was;
  std::string is;
  bool removed = false;

  bool operator==(const CorpusMapRow&) const = default;
};

struct FileRewrites {
  std::string path;
  std::vector<RewriteRecord> rewrites;
};

// The fate of one old id.
struct IdMapEntry {
  std::string new_id;
  std::string new_ordinal;  // the first three characters of new_id
  bool removed = false;

  bool operator==(const IdMapEntry&) const = default;
};
using IdMap = std::map<std::string, IdMapEntry>;

struct CompactionResult {
  std::vector<RewrittenFile> writes;
  std::vector<std::string> removed_directories;
  std::vector<CorpusMapRow> map;
  std::vector<FileRewrites> by_file;
  std::string map_text;
  std::vector<LeftAloneOccurrence> left_alone;
  std::vector<SurvivingOccurrence> survivors;
  // Every form's name, in byte order, with its count.
  std::map<std::string, size_t> form_counts;
  // What the rewrite worked from, for the apply to find what changed since.
  ReadRecord read;
  // The paths git tracked then, sorted (nothing outside a repository): git
  // is asked whether it ignores only the files among the others.
  std::optional<std::vector<std::string>> tracked;
};

// The rewrites summed over by_file.
size_t sum_record_counts(const CompactionResult& result);

// One row per id-map entry, in old-id order.
std::vector<CorpusMapRow> collect_compact_renames(const IdMap& map);
// The first line of every corpus map, by which an earlier one is known.
inline constexpr std::string_view kCorpusMapHeading = "# Corpus map";
// The corpus map document for those rows.
std::string render_corpus_map(const std::vector<CorpusMapRow>& rows);

}  // namespace brackwell
