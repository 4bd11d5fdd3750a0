#pragma once
// What the proof checks beside the compiler, over what the corpus resolves:
// every markdown link that resolved before follows its target and anchor;
// every path a surviving spec claims still exists; `interface_references`
// pins stay as written; no lint error the corpus did not have.

#include <filesystem>
#include <string>
#include <vector>

#include "core/compact/markdown_links.h"
#include "core/compact/path_citations.h"
#include "core/compact/plan.h"
#include "core/compact/planning.h"
#include "core/compact/result.h"
#include "core/config/config.h"
#include "core/lint/lint_context.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"

namespace brackwell {

// What the rewrite pass saw of each scanned markdown file and spec title.
struct SeenMarkdown {
  std::string before_path;
  std::string after_path;
  MarkdownSurvey before;
  MarkdownSurvey after;
};
struct RewriteSightings {
  std::vector<SeenMarkdown> markdown;
  std::vector<PathSighting> paths;  // paths naming what the plan moves
  TitleOrdinals titles_before;      // by the spec's path before
  TitleOrdinals titles_after;       // by its path after
};

// `after` is the rewritten corpus as compiled, `old_of_new` its ids' old ids.
// A config error naming the file, link or claim and the plan entry.
Result<void> prove_corpus_resolution(const Config& config, const std::filesystem::path& root,
                                     const CompactPlan& plan, CompactionPlanning& planning,
                                     const CompactionResult& result, const RewriteSightings& seen,
                                     const std::vector<SpecRecord>& after);

}  // namespace brackwell
