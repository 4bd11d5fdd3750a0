/*
 * Gives tests throwaway directories and git repositories, and runs programs in them with their
 * output captured. Most runs pass through run_process: GitRepo::git adds a fixed git environment,
 * run_program a fixed base environment for the two built binaries. run_into_closed_pipe spawns its
 * process itself, because it needs a stdout that nobody can read. A program that cannot start is
 * reported as a test failure or as status -1, not as an exception.
 */
#include "tests/support/e2e.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/support/process.h"

extern char** environ;

namespace brackwell::testing {

TempDir::TempDir() {
  std::random_device device;
  std::mt19937_64 random(device());
  // create_directory returns false for a name that already exists, so a directory left by another
  // run is never adopted; the next attempt draws a new number.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("brackwell-test-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      // The canonical path has its symbolic links resolved, so it can be compared with paths that
      // a program resolved itself.
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, which would end the process
  // if it left a destructor.
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& relative, const std::string& content) const {
  fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempDir::read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::exists(const std::string& relative) const {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path_ / relative, ec));
}

namespace {

// With identity and dates fixed, equal trees, parents and messages give equal commit ids. The two
// GIT_CONFIG entries keep the user's and the system's settings out.
const std::vector<std::pair<std::string, std::optional<std::string>>>& git_env() {
  static const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"GIT_AUTHOR_NAME", "Test"},
      {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
      {"GIT_COMMITTER_NAME", "Test"},
      {"GIT_COMMITTER_EMAIL", "test@example.invalid"},
      {"GIT_AUTHOR_DATE", "2026-01-01T00:00:00Z"},
      {"GIT_COMMITTER_DATE", "2026-01-01T00:00:00Z"},
      {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_CONFIG_NOSYSTEM", "1"},
  };
  return env;
}

}  // namespace

GitRepo::GitRepo() {
  git({"init", "-q", "-b", "main"});
}

std::string GitRepo::git(const std::vector<std::string>& args) const {
  ProcessSpec spec;
  spec.argv = {"git", "-C", path().string()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = git_env();
  auto result = run_process(spec);
  if (!result) {
    ADD_FAILURE() << "git could not start";
    return {};
  }
  // ADD_FAILURE marks the test failed but does not stop it, so callers still receive whatever git
  // printed.
  if (result->exit_status != 0) ADD_FAILURE() << "git failed: " << result->err;
  return result->out;
}

std::string GitRepo::commit_all(const std::string& message) const {
  git({"add", "-A"});
  // Without --allow-empty, git refuses a commit when nothing has changed since the last one.
  git({"commit", "-q", "--allow-empty", "-m", message});
  std::string id = git({"rev-parse", "HEAD"});
  while (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

CliOutput run_in_repo(const TempDir& repo, std::vector<std::string> args) {
  args.insert(args.begin(), {"--repo", repo.path().string()});
  return run_brackwell(args);
}

namespace {

CliOutput run_program(const char* binary, const std::vector<std::string>& args,
                      const CliOptions& options) {
  ProcessSpec spec;
  spec.argv = {binary};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  if (options.cwd) spec.cwd = options.cwd->string();
  spec.env = {{"NO_COLOR", "1"},
              {"BRACKWELL_PR_BODY", std::nullopt},
              {"BRACKWELL_VERIFY_STACK", std::nullopt}};
  spec.env.insert(spec.env.end(), options.env.begin(), options.env.end());
  spec.stdin_data = options.stdin_data;
  CliOutput output;
  auto result = run_process(spec);
  // The status keeps its initial -1 here, which no normal exit gives.
  if (!result) {
    ADD_FAILURE() << binary << " could not start";
    return output;
  }
  output.out = std::move(result->out);
  output.err = std::move(result->err);
  output.status = result->exit_status;
  return output;
}

}  // namespace

CliOutput run_brackwell(const std::vector<std::string>& args, const CliOptions& options) {
  return run_program(BRACKWELL_BIN, args, options);
}

CliOutput run_report(const std::vector<std::string>& args, const CliOptions& options) {
  return run_program(BRACKWELL_REPORT_BIN, args, options);
}

// The reading end is closed before the spawn, so the child's first write to stdout already meets a
// broken pipe. Standard error goes to a file, which needs no reader while the child runs. If the
// pipe or the spawn fails, the result is -1 and err is left as it was.
int run_into_closed_pipe(const std::vector<std::string>& args, std::string& err) {
  TempDir dir;
  fs::path err_file = dir.path() / "err";
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words = {BRACKWELL_BIN};
  words.insert(words.end(), args.begin(), args.end());
  // argv holds pointers into the strings of words, so words must be complete before this loop and
  // stay unchanged until the spawn. The null pointer ends the list.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] has to be a path to the binary.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Read after the wait, when the child has finished writing, and before dir is destroyed with the
  // file in it.
  err = dir.read("err");
  // A run killed by SIGPIPE, signal 13, gives 128 + 13 = 141, as a shell reports it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

fs::path conformance_dir() {
  fs::path dir = BRACKWELL_CONFORMANCE_DIR;
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return {};
  return dir;
}

fs::path source_dir() {
  return BRACKWELL_SOURCE_DIR;
}

}  // namespace brackwell::testing
