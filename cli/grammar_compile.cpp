/*
 * Declares the verbs that compile the corpus, check its freshness, show the configuration and
 * lint. The builders are independent, and each returns a complete Command by value. Compile, check
 * and lint carry their flags directly, while config has none of its own and places json on its
 * show sub-verb.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

Command compile_command() {
  Command compile;
  compile.name = "compile";
  // None of the four is marked required, so the plain writing form needs no option. The rules
  // between them, such as --json needing --check or --spec, are conditions that Arg has no field
  // for, so the help text states them.
  compile.args = {
      flag("check",
           "Verify the committed shards match the corpus without writing anything (exit 1 if "
           "stale). The registry counterpart of `index check`"),
      flag("json",
           "Emit the verdict as a JSON envelope on stdout (spec 034). Requires `--check` or "
           "`--spec`: the writing form mutates `.derived`, and its verdict is deliberately not "
           "machine-readable (spec 034 4)"),
      text_option("spec", "ID",
                  "Validate exactly one spec and write nothing (spec 049). Accepts the short id "
                  "(`056`). Incompatible with `--check`"),
      flag("fail_on_warn",
           "Fail (exit 1) when the compile produces any warning-tier violation (spec 064). "
           "Accepted on every form of the verb: it changes the exit code only, never "
           "`validation.passed` and never an emitted byte, and an exit code is not written "
           "output, so spec 034 §4's withholding of `--json` from the writing form does not "
           "reach it"),
  };
  compile.about = "Compile specs/*/spec.md into a deterministic registry";
  return compile;
}

Command check_command() {
  // Held in a variable because it serves twice below: as the short help and as the start of the
  // long help. Passing it to flag copies it, so the second use still sees the full text.
  const std::string fail_on_warn_help =
      "Fail (exit 1) when the compile produces any warning-tier violation (spec 064 §3.3). "
      "Forwarded to the **compile** half, the mirror of `--fail-on-unresolved` above. This is the "
      "only form CI can call: the self-governance job runs `check` in place of `compile` and "
      "`index`, so a `--fail-on-warn` that existed only on the primitive would be unreachable "
      "from the chain that runs on a pull request";
  Command check;
  check.name = "check";
  // Only fail_on_warn sets a long_help; the other two leave it empty, so --help falls back to
  // their short text. The two failure flags are separate arguments, and giving one does not set
  // the other.
  check.args = {
      flag("fail_on_unresolved",
           "Fail (exit 1) when the committed index records any unresolved-unit diagnostic. "
           "Forwarded to the index half, so the composite gate can call this verb where it "
           "called `index check --fail-on-unresolved`"),
      flag("fail_on_warn", fail_on_warn_help)
          .with_long_help(fail_on_warn_help +
                          ".\n\nIndependent of `--fail-on-unresolved`: neither implies the other, "
                          "and either may be passed alone."),
      flag("json", kVerdictJsonHelp),
  };
  check.about =
      "Both freshness reads in one verb: are the committed registry shards and the committed "
      "index shards current (spec 062)?";
  // The stated severity is not numeric order: if one half ends with 1 and the other with 2, the
  // verb exits 1, but a 3 from either half outranks both.
  check.long_about =
      "Both freshness reads in one verb: are the committed registry shards and the committed "
      "index shards current (spec 062)?\n\nAdditive over `compile --check` and `index check`, "
      "which keep their flags and their contracts. Reads only; it never repairs the tree it is "
      "judging. The exit code is the most severe of the two: 3, then 1, then 2, then 0.";
  return check;
}

Command config_command() {
  Command show;
  show.name = "show";
  // json belongs to show, not to config, and dispatch_verb reads it from the Show alternative.
  show.args = {flag("json", "Emit the configuration as a single JSON object on stdout")};
  show.about =
      "Print the effective configuration: every default resolved, and the bypass floor merged "
      "with the adopter's list and attributed";

  Command config;
  config.name = "config";
  config.subcommands.push_back(std::move(show));
  // The returned command replaces config, so the name and the show sub-verb set above have to pass
  // through this call. The about text is assigned afterwards to the result.
  config = require_subcommand(std::move(config));
  config.about =
      "Read the effective configuration: every default resolved, and the built-in bypass floor "
      "merged with the adopter's list and attributed";
  return config;
}

Command lint_command() {
  Command lint;
  lint.name = "lint";
  // fail_on_warn and fail_on_info are passed to the runner as separate values, so the grammar does
  // not make the info tier imply the warning tier.
  lint.args = {
      flag("fail_on_warn", "Fail (exit 1) if any warning-tier diagnostic is present"),
      flag("fail_on_info", "Fail (exit 1) if any info-tier diagnostic is present"),
      flag("json", kVerdictJsonHelp),
  };
  lint.about = "Run the corpus conformance lint";
  return lint;
}

}  // namespace brackwell
