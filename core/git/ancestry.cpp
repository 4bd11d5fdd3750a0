#include "core/git/ancestry.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/git/cat_file.h"
#include "core/git/git_command.h"
#include "core/git/rev_list.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// Of git's complaints only this much is kept for the message; the rest is
// read and dropped so that git never waits on a full pipe.
constexpr size_t kStderrKept = 65536;

// One read of the child's stderr into `text`; false at its end.
bool drain_stderr(int fd, std::string& text) {
  char buffer[4096];
  ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  if (text.size() < kStderrKept)
    text.append(buffer, std::min(static_cast<size_t>(got), kStderrKept - text.size()));
  return true;
}

// The commits of `wanted` that head's history holds. The walk is cut short
// once all of them have been met; only a walk that ran to its end must have
// succeeded, and git's stderr is read beside its answers to say why it did not.
Result<std::set<std::string>> walk_to(const fs::path& root, const std::string& head,
                                      std::set<std::string> wanted) {
  auto started = ChildProcess::start(git_read_spec(root, {"rev-list", "--end-of-options", head}),
                                     {StreamMode::Null, StreamMode::Pipe, StreamMode::Pipe});
  if (!started) return fail(git_spawn_error("rev-list", started.error()));
  ChildProcess& child = *started;
  const int out = child.stdout_pipe().get();
  const int err = child.stderr_pipe().get();
  std::string complaints;
  bool err_open = true;
  BufferedReader reader(
      [&](char* buffer, size_t n) -> ssize_t {
        for (;;) {
          pollfd fds[2] = {{out, POLLIN, 0}, {err_open ? err : -1, POLLIN, 0}};
          if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
          }
          if (fds[1].revents != 0) err_open = drain_stderr(err, complaints);
          if (fds[0].revents != 0) return ::read(out, buffer, n);
        }
      },
      65536);
  std::set<std::string> met;
  if (ReadStatus read = read_rev_list_commits(reader, wanted, met); !read)
    return fail(CommandError::io(read.message()));
  if (wanted.empty()) return met;  // the child is killed with its handle
  while (err_open) err_open = drain_stderr(err, complaints);
  auto status = child.wait();
  if (!status) return fail(git_spawn_error("rev-list", status.error()));
  if (!status->success()) {
    ProcessResult result;
    result.err = std::move(complaints);
    return fail(CommandError::io(fmt::format("git rev-list {} exited {}: {}", head,
                                             exit_code_text(*status), trimmed_stderr(result))));
  }
  return met;
}

// Up to this many names, one `git merge-base --is-ancestor` each costs less
// than a walk, which on a long history runs to its root for a name that is
// no ancestor.
constexpr size_t kAskedOneByOne = 8;

// Asked by full commit ids, so that git has no name to find unknown: exit 0
// is an ancestor, exit 1 with nothing said is none; exit 1 with a complaint
// is a history git could not read through, and any other end a failure.
Result<bool> ask_merge_base(const fs::path& root, std::string_view name, std::string_view head,
                            const std::string& commit, const std::string& head_commit) {
  auto run =
      run_git(root, {"merge-base", "--is-ancestor", "--end-of-options", commit, head_commit});
  if (!run) return fail(git_spawn_error("merge-base", run.error()));
  if (run->success()) return true;
  const std::string complaint = trimmed_stderr(*run);
  if (!run->signaled && run->exit_status == 1 && complaint.empty()) return false;
  return fail(CommandError::io(fmt::format("git merge-base --is-ancestor {} {} exited {}: {}", name,
                                           head, exit_code_text(*run), complaint)));
}

}  // namespace

Result<std::vector<std::optional<std::string>>> resolve_object_names(
    const fs::path& root, const std::vector<std::string>& names) {
  std::vector<std::optional<std::string>> ids(names.size());
  std::vector<size_t> asked;
  ProcessSpec spec = git_read_spec(root, {"cat-file", "--batch-check=%(objectname)", "--buffer"});
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty() || names[i].find('\n') != std::string::npos) continue;
    asked.push_back(i);
    spec.stdin_data += names[i];
    spec.stdin_data += '\n';
  }
  if (asked.empty()) return ids;
  auto run = run_process(spec);
  if (!run) return fail(git_spawn_error("cat-file", run.error()));
  if (!run->success()) {
    return fail(CommandError::io(fmt::format("git cat-file --batch-check exited {}: {}",
                                             exit_code_text(*run), trimmed_stderr(*run))));
  }
  std::vector<std::optional<std::string>> answers;
  if (ReadStatus read = parse_batch_check_ids(run->out, asked.size(), answers); !read)
    return fail(CommandError::io(read.message()));
  for (size_t j = 0; j < asked.size(); ++j) ids[asked[j]] = std::move(answers[j]);
  return ids;
}

Result<std::map<std::string, bool>> find_ancestors(const fs::path& root,
                                                   const std::set<std::string>& names,
                                                   std::string_view head) {
  std::map<std::string, bool> answers;
  if (names.empty()) return answers;
  std::vector<std::string> asked(names.begin(), names.end());
  asked.emplace_back(head);
  auto ids = resolve_object_names(root, asked);
  if (!ids) return fail(std::move(ids.error()));
  // Peeled by full id, so a short name's ambiguity is judged as written
  // above, never under the commit-only reading "^{commit}" gives a prefix.
  std::vector<std::string> peel(asked.size());
  for (size_t i = 0; i < asked.size(); ++i)
    if ((*ids)[i]) peel[i] = *(*ids)[i] + "^{commit}";
  auto commits = resolve_object_names(root, peel);
  if (!commits) return fail(std::move(commits.error()));
  const std::optional<std::string>& head_commit = commits->back();
  // With no head to ask of, every answer would be missing, and a missing
  // answer keeps a waiver effective: a head git cannot read is a failure.
  if (!head_commit)
    return fail(CommandError::io(fmt::format("'{}' names no commit git can read", head)));

  if (names.size() <= kAskedOneByOne) {
    for (size_t i = 0; i + 1 < asked.size(); ++i) {
      if (!(*commits)[i]) continue;
      auto answer = ask_merge_base(root, asked[i], head, *(*commits)[i], *head_commit);
      if (!answer) return fail(std::move(answer.error()));
      answers.emplace(asked[i], *answer);
    }
    return answers;
  }
  std::set<std::string> wanted;
  for (size_t i = 0; i + 1 < asked.size(); ++i)
    if ((*commits)[i]) wanted.insert(*(*commits)[i]);
  if (wanted.empty()) return answers;
  auto met = walk_to(root, *head_commit, wanted);
  if (!met) return fail(std::move(met.error()));
  for (size_t i = 0; i + 1 < asked.size(); ++i)
    if ((*commits)[i]) answers.emplace(std::move(asked[i]), met->contains(*(*commits)[i]));
  return answers;
}

}  // namespace brackwell
