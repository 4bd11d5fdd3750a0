/*
 * Compiles the corpus, then runs the per-spec rules on a pool and the cross-spec passes one after
 * another on the calling thread. A compile error ends the run, while an index that fails to load
 * is handed on as a null pointer. The sequence of passes in lint_compiled_records fixes the order
 * of the findings, so moving a call there changes the result.
 */
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/compile/compiler.h"
#include "core/lint/corpus_rules.h"
#include "core/lint/hash_glob_rules.h"
#include "core/lint/lint.h"
#include "core/lint/spec_rules.h"
#include "core/lint/title_heading.h"
#include "core/support/worker_pool.h"

namespace brackwell {

std::vector<Violation> lint_compiled_records(const LintContext& context, const LintIndex* index,
                                             WorkerPool& pool) {
  const std::vector<SpecRecord>& records = context.records();
  // Each task writes only to the slot of its own record, so no lock is needed, and joining the
  // slots in turn gives record order whichever task finishes first.
  std::vector<std::vector<Violation>> per_spec(records.size());
  pool.for_each(records.size(),
                [&](size_t i) { lint_spec_record(context, records[i], per_spec[i]); });
  std::vector<Violation> findings;
  for (std::vector<Violation>& spec_findings : per_spec)
    for (Violation& finding : spec_findings) findings.push_back(std::move(finding));
  lint_amended_sections(context, findings);
  lint_established_twice(context, findings);
  lint_unwitnessed_claims(context, index, findings);
  lint_planned_units(context, index, findings);
  lint_directory_only_globs(context.config(), findings);
  return findings;
}

Result<std::vector<Violation>> run_lint_rules(const std::filesystem::path& root,
                                              const Config& config, size_t workers) {
  // The title heading is looked for while the compiler holds each text, so
  // that no spec file is read twice.
  TitleOrdinals titles;
  std::mutex titles_lock;
  CompileOptions options;
  options.workers = workers;
  options.document_text = false;
  options.shards = false;
  options.on_spec_text = [&](size_t, std::string_view spec_path, std::string_view text) {
    // The search runs before the lock is taken, so threads working on different texts wait for
    // each other only during the insertion.
    std::optional<std::string> ordinal = find_title_heading_ordinal(text);
    std::lock_guard<std::mutex> guard(titles_lock);
    titles.try_emplace(std::string(spec_path), std::move(ordinal));
  };
  Result<CompiledCorpus> compiled = compile_corpus(root, config, options);
  if (!compiled) return fail(std::move(compiled.error()));
  // The context keeps a reference to this vector and a pointer to the titles, so both are locals
  // that live until the passes are done.
  std::vector<SpecRecord> records = std::move(compiled->document.specs);
  LintContext context(root, config, records);
  context.use_title_ordinals(&titles);

  PoolFor chosen(workers);
  WorkerPool& pool = *chosen;
  // Loaded once for both index passes; a failure silences their index rules.
  Result<LintIndex> index = load_lint_index(config, root);
  std::vector<Violation> findings = lint_compiled_records(context, index ? &*index : nullptr, pool);
  // The findings hold their own message and path strings, so they do not depend on the records
  // given up here. The context still points at those records and must not be used after this.
  release_on(pool, records);
  return findings;
}

}  // namespace brackwell
