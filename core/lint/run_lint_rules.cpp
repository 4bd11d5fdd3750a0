#include "core/compile/compiler.h"
#include "core/lint/corpus_rules.h"
#include "core/lint/hash_glob_rules.h"
#include "core/lint/lint.h"
#include "core/lint/spec_rules.h"

namespace brackwell {

Result<std::vector<Violation>> run_lint_rules(const std::filesystem::path& root,
                                              const Config& config) {
  Result<CompiledCorpus> compiled = compile_corpus(root, config);
  if (!compiled) return fail(std::move(compiled.error()));
  const std::vector<SpecRecord> records = std::move(compiled->document.specs);
  const LintContext context(root, config, records);

  std::vector<Violation> findings;
  for (const SpecRecord& record : records) lint_spec_record(context, record, findings);
  lint_amended_sections(context, findings);
  lint_established_twice(context, findings);

  // Loaded once for both index passes; a failure silences their index rules.
  Result<LintIndex> index = load_lint_index(config, root);
  const LintIndex* loaded = index ? &*index : nullptr;
  lint_unwitnessed_claims(context, loaded, findings);
  lint_planned_units(context, loaded, findings);

  lint_directory_only_globs(config, findings);
  return findings;
}

}  // namespace brackwell
