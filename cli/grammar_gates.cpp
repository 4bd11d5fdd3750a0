/*
 * Declares the verbs that run a spec's acceptance, judge a change for coupling and classify the
 * paths it touches. All three accept revisions through revision_option, so an empty value is
 * refused wherever a git revision is expected. Couple and delta put their default revisions in the
 * tree, while verify leaves its revisions unset. Each builder returns an independent Command by
 * value.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

Command verify_command() {
  Command verify;
  verify.name = "verify";
  // id is not marked required because --affected-by replaces it, and that either-or rule is told
  // only in the help. As a positional it has no long name, so find_option cannot find it as --id.
  // head names HEAD as its default in the help alone: default_value stays empty, unlike the head
  // of couple and delta, so the field does not carry HEAD from the tree.
  verify.args = {
      text_positional(
          "id", "ID",
          "Spec id, full (`049-slug`) or short (`049`). Not given with `--affected-by`"),
      flag("plan",
           "Print the commands that would run, one per line, and run none of them. Reading the "
           "plan before executing it is the safety affordance for the one verb that runs what the "
           "corpus declares"),
      revision_option(
          "affected_by", "BASE",
          "Select the specs whose acceptance the change `<base>...<head>` can break (spec "
          "158), a spec that owns a line it changes at either end among them. Needs `--plan`; "
          "takes no `<id>`. With `--json` the answer is a read "
          "document, not a verdict envelope"),
      revision_option("head", "REV",
                      "The head of the change `--affected-by` selects for (default: HEAD)"),
      flag("json", kVerdictJsonHelp),
  };
  verify.about =
      "Run a spec's declared acceptance: the `verify:cli` commands under its `## Verification` "
      "heading, in order, stopping at the first failure";
  // Builds on verify.about, so it has to follow that assignment; placed earlier, the long help
  // would begin with a bare full stop and a blank line.
  verify.long_about =
      verify.about +
      ".\n\nRuns code the corpus declares (spec 043), so it is deliberately not part of the gate "
      "chain. `<id>` accepts the short form (`049`).\n\n`--affected-by <base> --plan` is the one "
      "read here (spec 158): it names every spec whose acceptance the change `<base>...<head>` "
      "can break, the rule that selected it and its effective plan, and runs nothing.";
  return verify;
}

Command couple_command() {
  Command couple;
  couple.name = "couple";
  // The default and the revision rule cover different cases: omitting --base means origin/main,
  // while an empty --base is refused. with_default keeps names_revision set, since it changes only
  // default_value. waiver_as_of and waiver_uses are plain text to the grammar: YYYY-MM-DD and ID=N
  // are display labels, and ValueType has no date or pair kind to check them. waiver_uses may
  // repeat, so one run can give counts for several waivers.
  couple.args = {
      revision_option("base", "BASE", "Base ref for the diff (merge-base of `base...head`)")
          .with_default("origin/main"),
      revision_option("head", "HEAD", "Head ref for the diff").with_default("HEAD"),
      path_option("pr_body", "PR_BODY",
                  "PR body (waiver source); a file path. Falls back to $BRACKWELL_PR_BODY"),
      path_option("paths_from", "PATHS_FROM",
                  "Override the diff: read newline-delimited changed paths from this file "
                  "(whole-file authority; no hunk data)"),
      flag("include_uncommitted",
           "Also judge the index and working tree, so a pre-commit run sees the change being "
           "committed (spec 081). Only valid when `--head` resolves to `HEAD`, and never with "
           "`--paths-from`"),
      text_option("waiver_as_of", "YYYY-MM-DD",
                  "The date a declared `-Until:` is judged against, `YYYY-MM-DD` (spec 113 §3.3). "
                  "Never read from the clock: without it an expiry is reported not evaluated"),
      text_option("waiver_uses", "ID=N",
                  "How many runs a waiver has already cleared, excluding this one, as `<waiver "
                  "id>=<count>` (spec 113 §3.3); repeatable. The count is the caller's: nothing "
                  "here records or consumes a use")
          .mark_repeatable(),
      flag("json", kVerdictJsonHelp),
  };
  couple.about = "The PR-time coupling gate: refuse code that drifts from its owning spec";
  return couple;
}

Command delta_command() {
  Command delta;
  delta.name = "delta";
  // base and head carry the same defaults as in couple, so with no options both verbs look at the
  // change from origin/main to HEAD. Keep the two pairs equal if one is edited.
  delta.args = {
      revision_option("base", "BASE", "Base ref; the change is `merge-base(base, head)...head`")
          .with_default("origin/main"),
      revision_option("head", "HEAD", "Head ref").with_default("HEAD"),
      flag("json", "Emit the report as a JSON envelope on stdout (spec 034)"),
  };
  delta.about =
      "Classify every path a change touches under the merge base's rules (spec 071). A report, "
      "not a gate: exit 0 whenever a report was produced";
  // Starts from delta.about, so the short text must be set before this line. The class names and
  // the list that makes priorPolicy.required true are prose here, so a change to the
  // classification has to be carried into this text by hand.
  delta.long_about =
      delta.about +
      ".\n\nEach changed path carries every class that applies: implementation, requirement, "
      "verification, authority, lifecycle, constitutional, policy, derived, bypassed, unowned or "
      "unknown. The configuration and the index that classify are the merge base's, so a change "
      "cannot reclassify itself by editing `brackwell.toml`. `priorPolicy.required` is true when "
      "any path carries requirement, verification, authority, lifecycle, constitutional, policy "
      "or unknown, and those classes are to be judged under the base revision's policy.\n\n"
      "`required: false` means only that no structural class above changed. It does not mean the "
      "change is safe, correct or approved: brackwell decides nothing here and refuses nothing.";
  return delta;
}

}  // namespace brackwell
