/*
 * Describes the `index` verb and its sub-verbs as command-tree data; nothing is looked up or
 * computed here. The builder takes the group by value, appends the sub-verbs in the order the help
 * lists them and hands the same group back. Sub-verb names and option ids such as
 * `fail_on_unresolved` are read again by match_index_args in cli/match_cli_args.cpp, so a rename
 * has to be made in both places.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

Command add_index_subcommands(Command index) {
  auto& subs = index.subcommands;
  subs.push_back(
      subcommand("check", "Check the committed index against current inputs (the staleness gate)",
                 {
                     text_option("slice", "NAME",
                                 "Gate one named [index.slices] slice instead of the shard set"),
                     flag("fail_on_unresolved",
                          "Fail (exit 1) if the committed index records any unresolved unit "
                          "(`W-001` / `W-002`). Opt-in: specs 023 and 044 exist to let a "
                          "corpus that ratifies before it builds carry these while work is "
                          "under way"),
                     flag("json", "Emit the verdict as a JSON envelope on stdout (spec 034)"),
                 }));
  subs.push_back(subcommand(
      "render", "Render the committed index as markdown (a projection; never recomputes)", {}));
  subs.push_back(
      subcommand("orphans", "List orphaned specs from the committed index", {flag("json")}));

  Command diagnostics = subcommand(
      "diagnostics", "List the diagnostics the committed index records (spec 044)", {flag("json")});
  // render_help shows this text for --help in place of `about`. The group's own command list keeps
  // using the short `about`, which is why the first line repeats it.
  diagnostics.long_about =
      "List the diagnostics the committed index records (spec 044).\n\nA read verb beside "
      "`orphans` and `coverage`: it recomputes nothing and never refuses, so a consumer reaches a "
      "structured fact without parsing `index render`'s markdown. The refusal lives on `check`.";
  subs.push_back(std::move(diagnostics));

  // The path is marked required because match_index_args reads it with text(), which turns a
  // missing value into an error.
  Command owner =
      subcommand("owner", "Report which specs own one path, and how (spec 048)",
                 {
                     text_positional("path", "PATH", "A repo-relative POSIX path").mark_required(),
                     flag("json"),
                 });
  owner.long_about =
      "Report which specs own one path, and how (spec 048).\n\nCalls the coupling gate's own owner "
      "derivation, so this answer and a `C-001` decision cannot disagree. The path need not exist "
      "on disk: asking who *would* own a file before creating it is a legitimate question, "
      "computed the same way.";
  subs.push_back(std::move(owner));

  subs.push_back(
      subcommand("coverage", "Report which source files no spec specifically claims (spec 029)",
                 {
                     flag("json"),
                     flag("fail_on_untraced",
                          "Fail (exit 1) unless every source file has a specific owning spec"),
                     path_option("paths_from", "FILE",
                                 "The files `[coverage] governed_scope` may match, one "
                                 "repo-relative path per line, instead of asking git (spec "
                                 "078). The git-free route"),
                 }));
  return index;
}

// Unlike the registry and scope groups, this one does not go through require_subcommand:
// match_index accepts a bare `index` and leaves its verb empty. A new sub-verb also has to be
// added to has_index_subcommand, or match_index would take its name for a bare `index`.
Command index_command() {
  Command index;
  index.name = "index";
  index = add_index_subcommands(std::move(index));
  index.about = "Build the codebase index, or check it for staleness";
  return index;
}

}  // namespace brackwell
