/*
 * Gathers what the couple gate judges a change by: the changed files, the pull-request text, the
 * waiver arguments and the ancestry answers for Since commits. One of three readers fills a
 * CoupleChanges, from a git range, from the working tree against a merge base, or from a plain
 * list of paths. The gate then parses waivers out of the text, collects their Since commits and
 * asks git about those. Nothing is kept between calls, and failures travel back as Result errors,
 * except in read_worktree_text, which answers with nothing.
 */
#include "core/gates/couple_inputs.h"

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/gates/couple_snapshot.h"
#include "core/git/ancestry.h"
#include "core/git/changes.h"
#include "core/git/revisions.h"
#include "core/index/paths_list.h"
#include "core/support/error_value.h"
#include "core/support/file_text.h"
#include "core/support/portable_path.h"
#include "core/support/text.h"

namespace brackwell {
namespace fs = std::filesystem;

Result<CoupleChanges> read_git_changes(const fs::path& root, std::string_view base,
                                       std::string_view head) {
  // Three dots make git diff from the merge base of the two revisions to head, so commits made
  // only on base's side stay out of the change.
  const std::string range = fmt::format("{}...{}", base, head);
  auto diff = run_git_diff_u0(root, range);
  if (!diff) return fail(history_error(diff.error()));
  CoupleChanges out;
  out.changes = parse_unified_diff_files(*diff);
  // Both git runs take the same range, so the entries merged into the parsed diff describe the
  // same change.
  auto entries = run_git_name_status(root, {range});
  if (!entries) return fail(std::move(entries.error()));
  merge_name_status(out.changes, *entries);
  return out;
}

Result<CoupleChanges> read_worktree_changes(const fs::path& root, std::string_view merge_base,
                                            std::string_view head) {
  auto head_commit = resolve_revision(root, "HEAD");
  if (!head_commit) return fail(std::move(head_commit.error()));
  auto given = resolve_revision(root, head);
  if (!given) return fail(std::move(given.error()));
  // The resolved revisions are compared, not their spelling: a branch name passes as --head when
  // it resolves to the same commit as HEAD.
  if (*head_commit != *given) {
    return fail(CommandError::usage(fmt::format(
        "--include-uncommitted compares the working tree with HEAD, so it cannot be combined "
        "with --head {}, which resolves to a different commit",
        head)));
  }
  // The range's hunks number HEAD's lines and the working tree's number
  // its own: one diff from the merge base keeps a single numbering.
  auto diff = run_git_diff_u0(root, merge_base);
  if (!diff) return fail(history_error(diff.error()));
  CoupleChanges out;
  out.changes = parse_unified_diff_files(*diff);
  auto entries = run_git_name_status(root, {std::string(merge_base)});
  if (!entries) return fail(std::move(entries.error()));
  merge_name_status(out.changes, *entries);
  // This comparison starts at HEAD, not at the merge base, because export_snapshots takes the
  // paths in worktree_deletions to HEAD's tree and other deleted files to the merge base's.
  auto worktree_entries = run_git_name_status(root, {"HEAD"});
  if (!worktree_entries) return fail(std::move(worktree_entries.error()));
  out.worktree_deletions =
      collect_change_paths(out.changes, collect_entry_paths(*worktree_entries));
  return out;
}

Result<CoupleChanges> read_paths_list_changes(const fs::path& file) {
  auto paths = read_paths_list_file(file);
  if (!paths) return fail(std::move(paths.error()));
  CoupleChanges out;
  // With this flag off the gate keeps the working tree as the head, tries no dependency-only
  // waiver, and reads the merge base only when a waiver names a Since commit.
  out.from_git = false;
  for (std::string& path : *paths) out.changes.push_back({std::move(path), {}, false});
  return out;
}

namespace {

// Far above the 64 KiB a hosting service lets a description hold, and far
// below what would make the waivers' report a burden to print.
constexpr uint64_t kPrBodyLimit = uint64_t{1} << 20;

CommandError pr_body_too_large(std::string_view source, uint64_t size) {
  return CommandError::io(fmt::format(
      "{} holds {} bytes, more than the {} bytes a pull-request text may hold; the gate has not "
      "judged this change",
      source, size, kPrBodyLimit));
}

}  // namespace

// A given file wins and the environment variable is then not looked at. With neither, the text is
// empty, which is no error.
Result<std::string> read_pr_body(const std::optional<fs::path>& file) {
  if (file) {
    auto text = read_utf8_file_text_within(*file, kPrBodyLimit);
    if (!text) {
      return fail(
          CommandError::io(fmt::format("read --pr-body {}: {}", file->string(), text.error())));
    }
    // The read itself succeeded here; a missing text means the file passed the limit, and size is
    // kept for the message.
    if (!text->text) return fail(pr_body_too_large("--pr-body " + file->string(), text->size));
    return std::move(*text->text);
  }
  const char* value = std::getenv("BRACKWELL_PR_BODY");
  if (!value) return std::string();
  const std::string_view body(value);
  // A text of exactly 1048576 bytes still passes. The size is tested before the encoding, so an
  // oversized value is an error even when it is not UTF-8.
  if (body.size() > kPrBodyLimit) return fail(pr_body_too_large("BRACKWELL_PR_BODY", body.size()));
  if (!is_valid_utf8(body)) return std::string();
  return std::string(body);
}

Result<std::map<std::string, uint64_t>> parse_waiver_uses(const std::vector<std::string>& values) {
  std::map<std::string, uint64_t> uses;
  for (const std::string& value : values) {
    auto refused = [&] {
      return fail(
          CommandError::usage(fmt::format("--waiver-uses '{}' is not <waiver id>=<count>", value)));
    };
    // The last equals sign splits the value, so an id may contain one: "a=b=3" gives the id "a=b"
    // and the count 3.
    size_t equals = value.rfind('=');
    if (equals == std::string::npos) return refused();
    std::string_view id = trim_white_space(std::string_view(value).substr(0, equals));
    std::optional<uint64_t> count =
        parse_waiver_count(trim_white_space(std::string_view(value).substr(equals + 1)));
    if (id.empty() || !count) return refused();
    // When an id is given twice, the later count replaces the earlier one.
    uses[std::string(id)] = *count;
  }
  return uses;
}

// Waivers that share a commit yield one entry, and a Since text that is not in commit form is left
// out, so git is not asked about it.
std::set<std::string> collect_since_commits(const std::vector<Waiver>& waivers) {
  std::set<std::string> commits;
  for (const Waiver& waiver : waivers)
    if (waiver.since && is_since_commit_text(*waiver.since)) commits.insert(*waiver.since);
  return commits;
}

Result<std::map<std::string, bool>> ask_ancestry(const fs::path& root,
                                                 const std::set<std::string>& commits,
                                                 std::string_view head) {
  // Taken for no answer, a failure would leave the Since clauses unjudged,
  // and an unjudged clause keeps its waiver effective.
  auto answers = find_ancestors(root, commits, head);
  if (!answers) {
    return fail(CommandError::io(fmt::format(
        "could not tell whether the waivers' -Since: commits are ancestors of '{}': {}; the gate "
        "has not judged this change",
        head, format_command_error(answers.error()))));
  }
  return std::move(*answers);
}

std::optional<std::string> read_worktree_text(const fs::path& root, std::string_view path) {
  if (check_portable_path(path)) return std::nullopt;
  // A link anywhere on the way could lead out of the repository.
  fs::path current = root;
  // For "a/b" this tests root/a, then root/a/b; root itself is not tested. lstat looks at the
  // link, not its target, and a missing component ends the read with nothing, as for a deleted
  // file.
  for (const fs::path& part : fs::path(path)) {
    current /= part;
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;
  }
  auto text = read_utf8_file_if_regular(current);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace brackwell
