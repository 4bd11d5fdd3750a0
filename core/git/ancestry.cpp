#include "core/git/ancestry.h"

#include <unistd.h>

#include <fmt/format.h>

#include "core/git/cat_file.h"
#include "core/git/git_command.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// The commits of `wanted` that head's history holds. The walk is cut short
// once all of them have been met; only a walk that ran to its end must have
// succeeded.
Result<std::set<std::string>> walk_to(const fs::path& root, const std::string& head,
                                      std::set<std::string> wanted) {
  auto started = ChildProcess::start(git_read_spec(root, {"rev-list", "--end-of-options", head}),
                                     {StreamMode::Null, StreamMode::Pipe, StreamMode::Null});
  if (!started) return fail(git_spawn_error("rev-list", started.error()));
  ChildProcess& child = *started;
  const int out = child.stdout_pipe().get();
  BufferedReader reader([out](char* buffer, size_t n) { return ::read(out, buffer, n); }, 65536);
  std::set<std::string> met;
  std::string line;
  while (!wanted.empty()) {
    line.clear();
    if (ReadStatus read = reader.read_line(line); !read)
      return fail(CommandError::io(fmt::format("read git rev-list: {}", read.message())));
    if (line.empty()) break;
    if (line.back() == '\n') line.pop_back();
    if (auto found = wanted.find(line); found != wanted.end())
      met.insert(wanted.extract(found).value());
  }
  if (wanted.empty()) return met;  // the child is killed with its handle
  auto status = child.wait();
  if (!status) return fail(git_spawn_error("rev-list", status.error()));
  if (!status->success())
    return fail(
        CommandError::io(fmt::format("git rev-list {} exited {}", head, exit_code_text(*status))));
  return met;
}

// Up to this many names, one `git merge-base --is-ancestor` each costs less
// than a walk, which on a long history runs to its root for a name that is
// no ancestor.
constexpr size_t kAskedOneByOne = 8;

std::map<std::string, bool> ask_one_by_one(const fs::path& root, const std::set<std::string>& names,
                                           std::string_view head) {
  std::map<std::string, bool> answers;
  for (const std::string& name : names) {
    auto run =
        run_git(root, {"merge-base", "--is-ancestor", "--end-of-options", name, std::string(head)});
    if (!run || run->signaled) continue;
    if (run->exit_status == 0 || run->exit_status == 1) answers[name] = run->exit_status == 0;
  }
  return answers;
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
  if (names.size() <= kAskedOneByOne) return ask_one_by_one(root, names, head);
  std::map<std::string, bool> answers;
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
  if (!head_commit) return answers;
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
