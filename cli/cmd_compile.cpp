/*
 * Runs the compile verb in three forms: writing the whole shard tree, checking the committed tree
 * against a new compile, and validating a single spec. run_compile turns down bad flag
 * combinations, loads the config and hands over to one form. A step that fails passes its error up
 * through RunResult, while stale shards and refused warnings are reported here and end in code 1.
 * The two whole-corpus forms take what they need from the shards, such as their count, before
 * release_on gets them, and do not read them afterwards.
 */
#include <fmt/format.h>

#include <chrono>

#include "cli/runners.h"
#include "core/compile/build_meta.h"
#include "core/compile/compiler.h"
#include "core/compile/freshness.h"
#include "core/compile/registry_paths.h"
#include "core/compile/shard_files.h"
#include "core/compile/single_spec.h"
#include "core/compile/spec_verdict.h"
#include "core/config/config.h"
#include "core/derived/derived_tree.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"
#include "core/support/worker_pool.h"

namespace brackwell {
namespace {

// These refusals are printed here, not by the frame, so that each carries
// the operation name of the form that was asked for.
uint8_t refuse(bool json, std::string_view operation, const CommandError& error) {
  if (json) {
    write_failure_verdict(operation, error);
  } else {
    print_error_line(render_error_line(error));
  }
  // The code is derived from the error itself, so the JSON and the text form of one refusal end
  // with the same status.
  return exit_code(error);
}

size_t errors_in(const std::vector<Violation>& violations) {
  return count_severity(violations, Severity::Error);
}
size_t warnings_in(const std::vector<Violation>& violations) {
  return count_severity(violations, Severity::Warning);
}

void print_violation_line(const Violation& v, std::string_view path) {
  print_error_line(format_finding_line(v.code, path, v.message));
}

// A finding that has no path shows "-" in its place, so the line keeps the same parts.
void print_violations_of(const std::vector<Violation>& violations, Severity severity) {
  for (const Violation& v : violations)
    if (v.severity == severity) print_violation_line(v, v.path ? *v.path : "-");
}

// Warnings are counted but not listed here. Two errors and three warnings in 40 specs give two
// finding lines, then "2 error(s), 3 warning(s) across 40 spec(s)".
void print_validation_failure(const std::vector<Violation>& violations, size_t specs) {
  print_violations_of(violations, Severity::Error);
  print_error_line(fmt::format("validation FAILED: {} error(s), {} warning(s) across {} spec(s)",
                               errors_in(violations), warnings_in(violations), specs));
}

void print_warning_refusal(const std::vector<Violation>& violations, size_t specs) {
  print_violations_of(violations, Severity::Warning);
  print_error_line(fmt::format("REFUSED: {} warning(s) across {} spec(s) (--fail-on-warn)",
                               warnings_in(violations), specs));
}

// The verb reads the records from the shards and never prints the registry
// document, so neither a second copy of the records nor its text is made.
const CompileOptions kVerbCompile{.document_text = false, .document_specs = false};

// The corpus, the directory, the build metadata and the shard files must all be at hand before the
// write, so an error in one of them returns with the tree untouched. A corpus that fails
// validation is still written, because passed is looked at only after write_derived_tree.
RunResult run_write(const std::filesystem::path& root, const Config& config, bool fail_on_warn) {
  auto corpus = compile_corpus(root, config, kVerbCompile);
  if (!corpus) return fail(std::move(corpus.error()));
  auto registry_dir = registry_dir_path(config, root);
  if (!registry_dir) return fail(std::move(registry_dir.error()));
  const std::filesystem::path shard_dir = *registry_dir / "by-spec";
  auto meta = render_build_meta(format_built_at(std::chrono::system_clock::now()),
                                config.branding.compiler_id, kRunningVersion);
  if (!meta) return fail(std::move(meta.error()));
  auto files = shard_files_to_write(corpus->shards, kHeldShardBytes);
  if (!files) return fail(std::move(files.error()));

  // The plan is moved into each step and assigned back from it, so no other use may come between
  // the move and the assignment. The last step consumes it.
  DerivedTree plan = new_derived_tree(root);
  plan = plan_shard_dir(std::move(plan), shard_dir, std::move(*files));
  // The records live in the shards under by-spec, so a registry.json beside that directory is
  // planned for removal, not rewritten.
  plan = plan_file_removal(std::move(plan), *registry_dir, "registry.json");
  plan = plan_file_write(std::move(plan), *registry_dir, kBuildMetaFileName, std::move(*meta));
  if (auto written = write_derived_tree(std::move(plan)); !written)
    return fail(std::move(written.error()));

  // violations refers into corpus, which must therefore outlive the printing below. specs is a
  // copied number, because the shards are given away on the next step.
  const auto& violations = corpus->document.validation.violations;
  const size_t specs = corpus->shards.size();
  release_on(shared_worker_pool(), corpus->shards);
  if (!corpus->passed) {
    print_validation_failure(violations, specs);
    return 1;
  }
  const size_t warnings = warnings_in(violations);
  const bool refuse_warnings = fail_on_warn && warnings > 0;
  // The status is settled before the summary is printed, so the warning decision has to be made
  // first. With three warnings it is 1 under --fail-on-warn and 0 without the flag.
  settle_exit_status(refuse_warnings ? 1 : 0);
  print_escaped_line("compiled {} spec(s) -> {} ({} warning(s))", specs, shard_dir.string(),
                     warnings);
  // This refusal comes after the write and after the "compiled" line, so the new shards stay in
  // place even though the code is 1.
  if (refuse_warnings) {
    print_warning_refusal(violations, specs);
    return 1;
  }
  return 0;
}

RunResult run_check(const std::filesystem::path& root, const Config& config, bool json,
                    bool fail_on_warn) {
  auto corpus = compile_corpus(root, config, kVerbCompile);
  if (!corpus) return fail(std::move(corpus.error()));
  const auto& violations = corpus->document.validation.violations;
  const size_t specs = corpus->shards.size();
  // Validation comes before freshness: an invalid corpus is reported as such and never compared
  // with the committed shards. In JSON the violations travel up inside the error, while in text
  // they are printed here.
  if (!corpus->passed) {
    if (json) return fail(CommandError::validation(violations));
    print_validation_failure(violations, specs);
    return 1;
  }
  // The comparison reads the shards, so it has to come before release_on.
  auto freshness = check_registry_freshness(config, root, corpus->shards);
  if (!freshness) return fail(std::move(freshness.error()));
  release_on(shared_worker_pool(), corpus->shards);
  const bool refuse_warnings = fail_on_warn && warnings_in(violations) > 0;

  // Freshness and the exit code can differ in the report: a fresh registry with two warnings under
  // --fail-on-warn gives "fresh": true and code 1. The expected and actual members appear only
  // when the registry is stale.
  if (json) {
    Json report = {{"fresh", freshness->fresh}};
    if (!freshness->fresh) {
      report["expected"] = freshness->expected;
      report["actual"] = freshness->actual;
    }
    const uint8_t code = !freshness->fresh || refuse_warnings ? 1 : 0;
    if (auto printed = print_verdict(make_verdict("compile.check", code, std::move(report)));
        !printed)
      return fail(std::move(printed.error()));
    return code;
  }
  // Refused warnings are tested before staleness, so a registry with both problems prints only the
  // refusal in text form. The JSON form shows the staleness as well.
  if (refuse_warnings) {
    print_warning_refusal(violations, specs);
    return 1;
  }
  if (freshness->fresh) {
    print_line("spec-registry is fresh: {} shard(s) match the corpus", specs);
    return 0;
  }
  print_error_line(freshness->actual);
  print_error_line("spec-registry is STALE: run `brackwell compile` and commit the result");
  return 1;
}

RunResult run_one_spec(const std::filesystem::path& root, const Config& config,
                       std::string_view reference, bool json, bool fail_on_warn) {
  auto verdict = compile_one_spec(root, config, reference);
  if (!verdict) return fail(std::move(verdict.error()));
  const size_t warnings = warnings_in(verdict->violations);
  const bool refuse_warnings = fail_on_warn && warnings > 0;
  // The conditional operator binds more loosely than ||, so either an invalid spec or refused
  // warnings makes the code 1.
  const uint8_t code = !verdict->passed || refuse_warnings ? 1 : 0;

  if (json) {
    auto report = compile_spec_verdict_to_json(*verdict);
    if (!report) return fail(std::move(report.error()));
    if (auto printed = print_verdict(make_verdict("compile.spec", code, std::move(*report)));
        !printed)
      return fail(std::move(printed.error()));
    return code;
  }
  // Findings of both severities are listed, each under the path of the spec asked for and not
  // under its own v.path.
  for (const Violation& v : verdict->violations) print_violation_line(v, verdict->spec_path);
  // Invalidity wins over refused warnings: a spec with one error and two warnings prints INVALID
  // even under --fail-on-warn.
  if (!verdict->passed) {
    print_error_line(
        fmt::format("{}: INVALID: {} error(s)", verdict->spec_id, errors_in(verdict->violations)));
  } else if (refuse_warnings) {
    print_error_line(fmt::format("{}: REFUSED: {} warning(s) (--fail-on-warn), nothing written",
                                 verdict->spec_id, warnings));
  } else {
    print_escaped_line("{}: valid ({} warning(s), nothing written)", verdict->spec_id, warnings);
  }
  return code;
}

}  // namespace

RunResult run_compile(const std::filesystem::path& root, bool check, bool json,
                      const std::optional<std::string>& spec, bool fail_on_warn) {
  // With --spec, --check and --json together this refusal is the one given, in JSON form.
  if (spec && check) {
    return refuse(json, "compile.spec",
                  CommandError::usage("compile --spec is incompatible with --check: --spec "
                                      "validates one spec against the committed registry, --check "
                                      "compares the whole shard tree (spec 049 3.1)"));
  }
  // --json with --spec gets through, because run_one_spec prints a verdict of its own. Only the
  // writing form is turned down.
  if (json && !check && !spec) {
    return refuse(json, "compile.check",
                  CommandError::usage("compile --json requires --check: the writing form has no "
                                      "machine-readable verdict (spec 034 4); use `compile "
                                      "--check --json`"));
  }
  // The config is loaded after the flag checks, so a bad combination is reported even where the
  // config would not load.
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  if (spec) return run_one_spec(root, *config, *spec, json, fail_on_warn);
  if (check) return run_check(root, *config, json, fail_on_warn);
  return run_write(root, *config, fail_on_warn);
}

}  // namespace brackwell
