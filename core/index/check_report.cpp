/*
 * Judges the committed registry first and the committed index second, and gathers both answers in
 * one CheckComputation. The corpus is compiled before either half, because the registry comparison
 * needs its shards. A refusal in one half is stored beside the report and leaves the other half to
 * be judged, while an error with another exit code ends the run. The serializer then writes only
 * the report, so a caller must look at the stored refusals itself.
 */
#include "core/index/check_report.h"

#include "core/compile/compiler.h"
#include "core/compile/freshness.h"
#include "core/index/committed_index.h"
#include "core/index/witnesses.h"

namespace brackwell {

namespace {

// The failures that rank below a finding in check's exit code.
bool is_refusal(const CommandError& error) {
  // Both halves use this same test, so an error with exit code 2 is kept and one with another code
  // is returned at once.
  return exit_code(error) == 2;
}

}  // namespace

Result<CheckComputation> compute_check_verdict(const Config& config,
                                               const std::filesystem::path& root) {
  return compute_check_verdict(config, root, CheckOptions{});
}

Result<CheckComputation> compute_check_verdict(const Config& config,
                                               const std::filesystem::path& root,
                                               const CheckOptions& options) {
  // Check reads the records from the shards alone: the document need not
  // hold a second copy of each.
  CompileOptions compile = options.compile;
  compile.document_specs = false;
  auto corpus = compile_corpus(root, config, compile);
  // Even a refusal is returned here, since without a corpus there are no shards to compare the
  // registry with.
  if (!corpus) return fail(std::move(corpus.error()));
  CheckComputation out;
  CompileCheckVerdict& registry = out.report.registry;
  for (const Violation& v : corpus->document.validation.violations)
    if (v.severity == Severity::Warning) ++registry.warnings;
  registry.validation_passed = corpus->passed;
  // When validation failed the comparison is skipped: fresh stays false, and expected and actual
  // stay unset.
  if (corpus->passed) {
    auto freshness = check_registry_freshness(config, root, corpus->shards);
    if (!freshness && !is_refusal(freshness.error())) return fail(std::move(freshness.error()));
    if (!freshness) {
      out.registry_refused = std::move(freshness.error());
    } else {
      registry.fresh = freshness->fresh;
      // Moving the shards out is possible only after the comparison above has used them; nothing
      // below reads the corpus.
      if (freshness->fresh && options.keep_fresh_shards)
        out.fresh_shards = std::move(corpus->shards);
      if (!freshness->fresh) {
        registry.expected = std::move(freshness->expected);
        registry.actual = std::move(freshness->actual);
      }
    }
  }

  auto freshness = check_index_freshness(
      config, root,
      IndexBuildOptions{.near_miss_headers = options.near_miss_headers,
                        .package_listing = options.package_listing});
  if (!freshness && !is_refusal(freshness.error())) return fail(std::move(freshness.error()));
  if (!freshness) {
    out.index_refused = std::move(freshness.error());
    // The report's index member keeps its defaults here, and its fresh defaults to true, so
    // index_refused must be consulted before that value.
    return out;
  }
  out.freshness = std::move(*freshness);
  // A failed load does not fail the check: the claims stay empty, the tally falls back to reading
  // the shards, and the error travels in committed_index.
  Result<CodebaseIndex> committed = load_index_with_inputs(config, root);
  if (committed) out.unwitnessed_claims = find_unwitnessed_claims(config, root, *committed);
  out.report.index =
      build_index_check_verdict(out.freshness, load_committed_index_or_empty(config, root, committed),
                                count_unwitnessed_claims(out.unwitnessed_claims));
  // Moved last, because the claims and the tally above still read it.
  out.committed_index = std::move(committed);
  return out;
}

Json serialize_check_report(const CheckReport& report) {
  const CompileCheckVerdict& registry = report.registry;
  Json half = Json::object();
  // The halves are not symmetrical: this one always carries validationPassed and warnings, and
  // gains expected and actual only when a comparison found a difference.
  half["fresh"] = registry.fresh;
  if (registry.expected) half["expected"] = *registry.expected;
  if (registry.actual) half["actual"] = *registry.actual;
  half["validationPassed"] = registry.validation_passed;
  half["warnings"] = registry.warnings;
  Json out = Json::object();
  out["registry"] = std::move(half);
  out["index"] = serialize_index_check_verdict(report.index);
  return out;
}

}  // namespace brackwell
