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
#include "core/compact/transaction.h"
#include "core/config/config.h"
#include "core/git/clean_tree.h"
#include "core/git/git_command.h"
#include "core/support/file_text.h"
#include "core/support/request_bounds.h"
#include "core/support/stdout.h"

namespace brackwell {
namespace {

// Used as the first part of a message that continues with git's listing of the changes on the next
// line.
constexpr std::string_view kDirtyTree =
    "compact: the working tree is dirty, and a rewrite of the whole corpus underneath an "
    "uncommitted edit is unreviewable. Commit or stash first, or pass --force. If a previous run "
    "failed part way through, `git checkout .` restores the tree it started from.";

// Tells three failures apart: not being in a work tree, git not giving a usable answer, and real
// changes. The first two must not pass as a clean tree.
Result<void> require_clean_tree(const std::filesystem::path& root) {
  if (auto top = require_work_tree_top(root); !top) return fail(std::move(top.error()));
  auto changes = read_tree_changes(root);
  if (!changes)
    return fail(CommandError::io(fmt::format(
        "compact: the working tree's state could not be read ({}); run inside a git repository, "
        "or pass --force",
        changes.error())));
  // Tested before the listing, because a git run that failed may print no changes and would then
  // look like a clean tree.
  if (!changes->status.success())
    return fail(CommandError::io(
        fmt::format("compact: `git status` exited {}: {}; pass --force to rewrite anyway",
                    exit_code_text(changes->status), trimmed_stderr(changes->status))));
  if (!changes->listing.empty())
    return fail(CommandError::refused(fmt::format("{}\n{}", kDirtyTree, changes->listing)));
  return {};
}

// Reports why the compaction stopped. The closing sentence depends on plan, since a run with
// --plan was not going to write anything in any case.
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

// Serves both the run with --plan and the real one. The list of single rewrites by file is added
// for a plan, where the user decides whether to go ahead.
void print_compaction_report(const CompactionResult& result, bool plan) {
  print_line("map ({} id(s)):", result.map.size());
  // The heading counts the whole map but just changed or removed ids are listed: with 40 rows of
  // which 3 changed, it says 40 and three lines follow.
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

// Puts back the tree a run that died part way left, from its journal (or,
// when the journal shows the rewrite complete, finishes it). Nothing when
// there is no journal.
std::optional<RunResult> recover_interrupted_run(const std::filesystem::path& root,
                                                 const JournalPlace& place) {
  auto text = read_unlinked_file_bytes(place.journal);
  if (!text) {
    // Tells a missing journal from an unreadable one. symlink_status does not follow links, so a
    // dangling link at that path counts as present and is reported, not taken for a clean start.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(place.journal, ec)))
      return std::nullopt;
    return fail(
        CommandError::io(fmt::format("compact: cannot read the journal {} of an "
                                     "interrupted run: {}",
                                     place.journal.string(), text.error().message())));
  }
  // A journal that cannot be parsed says nothing reliable about what was changed, so nothing is
  // undone and the file stays. Later runs stop here too until the user deletes it.
  auto journal = parse_journal(*text);
  if (!journal)
    return fail(CommandError::refused(fmt::format(
        "compact: the journal {} of an interrupted run cannot be read ({}); it was kept. Put the "
        "tree back by hand (`git status` shows what the run changed), then delete it",
        place.journal.string(), journal.error().message())));
  Transaction transaction(root, place);
  if (!journal->begun) {
    // It died writing the journal, before its first step.
    std::filesystem::remove(place.journal);
    // An error in deleting the backups is dropped: the run they belonged to had not changed
    // anything, so they are not needed to restore the tree.
    std::error_code ec;
    std::filesystem::remove_all(place.backups, ec);
    print_line("compact: the interrupted run (pid {}) had changed nothing", journal->pid);
    return fail(CommandError::refused(
        "compact: an interrupted run was found and restored; nothing else was done. Run the "
        "command again."));
  }
  // Copied out now because resume takes the journal by move, and both values are needed
  // afterwards.
  const bool complete = journal->complete;
  const int pid = journal->pid;
  if (auto resumed = transaction.resume(std::move(*journal)); !resumed)
    return fail(std::move(resumed.error()));
  // The rewrite had been applied in full, so the run is finished forward and not undone.
  // Directories that cannot be deleted are listed but do not change the outcome.
  if (complete) {
    std::vector<std::string> deleted;
    std::vector<std::string> left = transaction.finish(&deleted);
    print_line(
        "compact: the interrupted run (pid {}) had applied its rewrite; deleted what it "
        "had set aside",
        pid);
    for (const std::string& dir : deleted) print_escaped_line("  deleted {}", dir);
    for (const std::string& dir : left) print_escaped_line("  could not delete {}", dir);
    return fail(CommandError::refused(
        "compact: an interrupted run was found and finished; nothing else was done. Run the "
        "command again."));
  }
  RestoreReport report = transaction.restore();
  // Every path, however many: each is one the user may have to look at, and
  // there are never more than the dead run itself wrote.
  print_line(
      "compact: the interrupted run (pid {}) was undone: {} path(s) put back as they were, {} it "
      "had made taken away",
      pid, report.restored.size(), report.withdrawn.size());
  for (const std::string& path : report.restored) print_escaped_line("  put back {}", path);
  for (const std::string& path : report.withdrawn) print_escaped_line("  took away {}", path);
  for (const std::string& path : report.changed)
    print_escaped_line("  left as it is, changed since that run: {}", path);
  // Paths that failed to restore are named in the error itself. Paths changed since the dead run
  // are listed above and left alone, and they do not count as failures.
  if (!report.failed.empty()) {
    std::string message = fmt::format(
        "compact: an interrupted run was found, and these could not be restored; the journal {} "
        "was kept, and the next compact run tries again:",
        place.journal.string());
    for (const std::string& path : report.failed) message += "\n  " + path;
    return fail(CommandError::refused(std::move(message)));
  }
  // A successful recovery still ends as a refusal, so the user sees what was put back before a new
  // compaction starts. An empty optional, returned when there is no journal, is what lets
  // run_compact go on.
  return fail(CommandError::refused(
      "compact: an interrupted run was found and restored; nothing else was done. Run the "
      "command again."));
}

}  // namespace

// Returns 0 when the plan was shown or applied, 1 when retired paths survived, and an error
// otherwise. The checks are ordered so that the compaction writes nothing until apply_compaction.
RunResult run_compact(const std::filesystem::path& root, const std::filesystem::path& plan_file,
                      bool plan, bool force, const std::filesystem::path& map_out) {
  // One run at a time, and before anything else what a dead run left.
  const JournalPlace place = locate_journal(root);
  // Taken before the recovery step, because the journal of a run still at work would otherwise be
  // treated as a dead run's and undone. The variable stays in scope to the end, so recovery and
  // apply both happen under it.
  auto lock = JournalLock::take(place);
  if (!lock) return fail(std::move(lock.error()));
  if (auto recovered = recover_interrupted_run(root, place)) return std::move(*recovered);
  std::string text;
  // Gives the shared reader this command's size limit and error wording. The lambda refers to
  // plan_file, which outlives the call below.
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
  // Skipped under --plan, which applies no rewrite, and under --force. It comes after parsing, so
  // a malformed plan is reported even in a dirty tree.
  if (!plan && !force)
    if (auto clean = require_clean_tree(root); !clean) return fail(std::move(clean.error()));
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  // Computes the changes without applying them; the checks below and both reports read this one
  // result.
  auto result = compact_corpus(*config, root, *parsed);
  if (!result) return fail(std::move(result.error()));
  // Comes before the survivors test, so a refusal over ignored files is reported even when retired
  // paths survived as well.
  if (auto ignored = refuse_ignored_files(root, *result); !ignored)
    return fail(std::move(ignored.error()));
  // Refused under --plan too: the plan run tells what the real one would do.
  if (auto map = check_map_out(root, config->layout, *result, map_out); !map)
    return fail(std::move(map.error()));

  // Survivors block a real run and a --plan run alike, and --force does not lift this. It is a
  // finding with its own report, so 1 is returned in place of an error.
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
  if (auto applied = apply_compaction(root, *result, map_out, place); !applied) {
    // The failure's exit code is settled first, for the same reason that applying comes before
    // printing. The report is still shown, so the user can see which rewrites were attempted.
    settle_exit_status(exit_code(applied.error()));
    print_compaction_report(*result, plan);
    return fail(std::move(applied.error()));
  }
  // Reached after a successful apply, so the report and the counts below describe changes already
  // made.
  print_compaction_report(*result, plan);
  print_line("");
  print_line(
      "compact: applied {} rewrite(s) across {} file(s); {} spec(s) removed. Regenerate the "
      "derived trees (`brackwell compile` and `index`) and commit them with this change.",
      rewrites, files, result->removed_directories.size());
  return 0;
}

}  // namespace brackwell
