// `compact`: reads the plan, refuses to rewrite over uncommitted work, lets
// the compaction compute every change in memory, prints the report, and
// applies it unless a retired path survived or `--plan` was given.

#include <algorithm>

#include <fmt/format.h>

#include "cli/runners.h"
#include "core/compact/apply.h"
#include "core/compact/compact.h"
#include "core/compact/ignored_files.h"
#include "core/compact/map_out.h"
#include "core/compact/plan.h"
#include "core/config/config.h"
#include "core/git/clean_tree.h"
#include "core/git/git_command.h"
#include "core/support/request_bounds.h"
#include "core/support/stdout.h"

namespace brackwell {
namespace {

constexpr std::string_view kDirtyTree =
    "compact: the working tree is dirty, and a rewrite of the whole corpus underneath an "
    "uncommitted edit is unreviewable. Commit or stash first, or pass --force. If a previous run "
    "failed part way through, `git checkout .` restores the tree it started from.";

Result<void> require_clean_tree(const std::filesystem::path& root) {
  if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
  auto changes = read_tree_changes(root);
  if (!changes)
    return fail(CommandError::io(fmt::format(
        "compact: the working tree's state could not be read ({}); run inside a git repository, "
        "or pass --force",
        changes.error())));
  if (!changes->status.success())
    return fail(CommandError::io(
        fmt::format("compact: `git status` exited {}: {}; pass --force to rewrite anyway",
                    exit_code_text(changes->status), trimmed_stderr(changes->status))));
  if (!changes->listing.empty())
    return fail(CommandError::refused(fmt::format("{}\n{}", kDirtyTree, changes->listing)));
  return {};
}

void print_survivors(const CompactionResult& result, bool plan) {
  print_line("");
  print_line(
      "compact: REFUSED, {} occurrence(s) of a retired path survived the rewrite and no clause "
      "spared them:",
      result.survivors.size());
  for (const SurvivingOccurrence& s : result.survivors)
    print_escaped_line("  {}:{} [{}] {}", s.path, s.line, s.retired, s.text);
  print_line(
      "compact: declare a form rule that covers them, name the file or section historical, or "
      "fix the occurrence. {}",
      plan ? "The plan is not ready to apply." : "Nothing was written.");
}

void print_compaction_report(const CompactionResult& result, bool plan) {
  print_line("map ({} id(s)):", result.map.size());
  for (const CorpusMapRow& row : result.map)
    if (row.was != row.is || row.removed)
      print_escaped_line("  {} -> {}{}", row.was, row.is, row.removed ? "  (removed)" : "");
  print_line("");
  print_line("rewrites by form:");
  for (const auto& [form, count] : result.form_counts)
    print_escaped_line("  {:<14} {}", form, count);
  if (!result.left_alone.empty()) {
    print_line("");
    print_line("left alone ({}), with the clause that spared each:", result.left_alone.size());
    for (const LeftAloneOccurrence& o : result.left_alone)
      print_escaped_line("  {}:{} [{} {}] {}", o.path, o.line, o.retired,
                         sparing_clause_name(o.clause), o.text);
  }
  if (!plan) return;
  print_line("");
  print_line("rewrites by file:");
  for (const FileRewrites& file : result.by_file) {
    print_escaped_line("  {}", file.path);
    for (const RewriteRecord& r : file.rewrites)
      print_escaped_line("    {}:{} [{}] {} -> {}", file.path, r.line, citation_form_name(r.form),
                         r.before, r.after);
  }
}

}  // namespace

RunResult run_compact(const std::filesystem::path& root, const std::filesystem::path& plan_file,
                      bool plan, bool force, const std::filesystem::path& map_out) {
  std::string text;
  const OutsideDocument plan_document{
      kCompactPlanDocument, "compaction plan " + plan_file.string(), kMaxCompactPlanBytes,
      [&plan_file](std::string_view reason) {
        return CommandError::io(
            fmt::format("compact: cannot read the plan at {}: {}", plan_file.string(), reason));
      }};
  if (auto read = read_outside_document(plan_file, plan_document, text); !read)
    return fail(std::move(read.error()));
  auto parsed = parse_compact_plan(text);
  if (!parsed) return fail(std::move(parsed.error()));
  if (!plan && !force)
    if (auto clean = require_clean_tree(root); !clean) return fail(std::move(clean.error()));
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  auto result = compact_corpus(*config, root, *parsed);
  if (!result) return fail(std::move(result.error()));
  if (auto ignored = refuse_ignored_files(root, *result); !ignored)
    return fail(std::move(ignored.error()));
  // Refused under --plan too: the plan run tells what the real one would do.
  if (auto map = check_map_out(root, config->layout, *result, map_out); !map)
    return fail(std::move(map.error()));

  if (!result->survivors.empty()) {
    settle_exit_status(1);
    print_survivors(*result, plan);
    return 1;
  }
  const size_t rewrites = sum_record_counts(*result);
  const size_t files = result->by_file.size();
  if (plan) {
    print_compaction_report(*result, plan);
    print_line("");
    print_line(
        "compact: --plan, so nothing was written. {} rewrite(s) in {} file(s) would be applied.",
        rewrites, files);
    return 0;
  }
  // Applied before the report is printed, so that a reader who goes away
  // early neither cancels the compaction nor hides its failure.
  if (auto applied = apply_compaction(root, *result, map_out); !applied) {
    settle_exit_status(exit_code(applied.error()));
    print_compaction_report(*result, plan);
    return fail(std::move(applied.error()));
  }
  print_compaction_report(*result, plan);
  print_line("");
  print_line(
      "compact: applied {} rewrite(s) across {} file(s); {} spec(s) removed. Regenerate the "
      "derived trees (`brackwell compile` and `index`) and commit them with this change.",
      rewrites, files, result->removed_directories.size());
  return 0;
}

}  // namespace brackwell
