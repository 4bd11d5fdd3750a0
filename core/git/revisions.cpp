/*
 * Asks git rev-parse or git merge-base one question per call and hands back the trimmed answer. A
 * git that cannot be started gives a spawn error, one that exits with failure an io error.
 * --end-of-options keeps a revision that begins with a dash from being read as an option.
 */
#include "core/git/revisions.h"

#include <fmt/format.h>

#include "core/git/git_command.h"

namespace brackwell {
Result<std::string> resolve_object(const std::filesystem::path& root, std::string_view rev,
                                   ObjectKind kind) {
  std::string_view word = kind == ObjectKind::Commit ? "commit" : "tree";
  // For "v1.0" the format yields "v1.0^{commit}" or "v1.0^{tree}", which makes git peel a tag down
  // to that kind. --quiet drops git's own message, since the failure below words its own.
  auto run = run_git(root, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                            fmt::format("{}^{{{}}}", rev, word)});
  if (!run) return fail(git_spawn_error("rev-parse", run.error()));
  std::string id = trimmed_stdout(*run);
  if (!run->success() || id.empty())
    return fail(CommandError::io(fmt::format("git: '{}' does not name a {}", rev, word)));
  return id;
}

Result<std::string> resolve_commit(const std::filesystem::path& root, std::string_view rev) {
  return resolve_object(root, rev, ObjectKind::Commit);
}

// Nothing is peeled here: an annotated tag gives the id of the tag object, and git accepts a
// full-length hex id without checking that the object exists. resolve_commit does need the object.
Result<std::string> resolve_revision(const std::filesystem::path& root, std::string_view rev) {
  auto run = run_git(root, {"rev-parse", "--verify", "--end-of-options", std::string(rev)});
  if (!run) return fail(git_spawn_error("rev-parse", run.error()));
  if (!run->success()) {
    return fail(CommandError::io(fmt::format("git rev-parse {} exited {}: {}", rev,
                                             exit_code_text(*run), trimmed_stderr(*run))));
  }
  return trimmed_stdout(*run);
}

Result<std::string> find_merge_base(const std::filesystem::path& root, std::string_view a,
                                    std::string_view b) {
  auto run = run_git(root, {"merge-base", "--end-of-options", std::string(a), std::string(b)});
  if (!run) return fail(git_spawn_error("merge-base", run.error()));
  // Two histories without a common ancestor end here as well: git exits with 1 and prints nothing.
  if (!run->success()) {
    return fail(CommandError::io(fmt::format("git merge-base {} {} exited {}: {}", a, b,
                                             exit_code_text(*run), trimmed_stderr(*run))));
  }
  std::string id = trimmed_stdout(*run);
  if (id.empty())
    return fail(CommandError::io(fmt::format("git merge-base {} {} printed no commit", a, b)));
  return id;
}

}  // namespace brackwell
