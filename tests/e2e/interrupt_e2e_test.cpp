// SIGINT, SIGTERM or SIGHUP in the middle of a verb that exports a tree
// (a cancelled CI job, `timeout`) leaves nothing in the temporary
// directory, ends the git child that was writing there, and ends the run as
// the signal would. `git` is a wrapper that does the real work of one step
// and then holds the run there, so that the signal lands while the export
// is live.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/repo_test.h"

extern char** environ;

namespace brackwell::testing {
namespace {

// The steps that write into the run's scratch directories.
constexpr std::string_view kHoldingGit = R"(#!/bin/sh
case " $* " in
  *" checkout-index "*|*" cat-file --batch "*)
    "$REAL_GIT" "$@" || exit $?
    echo $$ > "$HOLD_MARK.part" && mv "$HOLD_MARK.part" "$HOLD_MARK"
    while [ ! -e "$HOLD_RELEASE" ]; do sleep 0.05; done
    exit 0;;
esac
exec "$REAL_GIT" "$@"
)";

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return name;
}

// Running, and neither gone nor a zombie waiting to be reaped.
bool still_runs(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, command, state;
  stat >> pid_text >> command >> state;
  return stat && state != "Z";
}

class InterruptE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    repo_ = new GitRepo();
    GitRepo& repo = *repo_;
    repo.write("Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n");
    repo.write("src/lib.rs", "pub fn f() {}\n");
    repo.write("src/extra.rs", "pub fn g() {}\n");
    repo.write("specs/001-core/spec.md",
               index_spec("001-core", "establishes:\n  - src/lib.rs\n  - Cargo.toml\n"));
    repo.write("specs/002-draft/spec.md",
               index_spec("002-draft", "establishes: [src/extra.rs]\n", "draft"));
    reindex();
    repo.commit_all("base");
    repo.git({"checkout", "-q", "-b", "work"});
    // A deletion, so that couple exports the merge base.
    repo.git({"rm", "-q", "src/extra.rs"});
    repo.write("src/lib.rs", "pub fn f() {}\n// more\n");
    repo.write("specs/001-core/spec.md", repo.read("specs/001-core/spec.md") + "\nMore.\n");
    reindex();
    repo.commit_all("work");

    fixtures_ = new TempDir();
    fixtures_->write("bin/git", std::string(kHoldingGit));
    fs::permissions(fixtures_->path() / "bin/git", fs::perms::owner_all);
    fixtures_->write("select.json", R"({"selectors": [{"kind": "file", "path": "src/lib.rs"}]})");
    fixtures_->write("packet.json",
                     R"({"closure": {"root": "001"}, "consumerSchemaVersion": "1.0.0"})");
  }
  static void TearDownTestSuite() {
    delete repo_;
    delete fixtures_;
  }
  static void reindex() {
    ASSERT_EQ(run_in_repo(*repo_, {"compile"}).status, 0);
    ASSERT_EQ(run_in_repo(*repo_, {"index"}).status, 0);
  }

  // Starts the binary on the repository with git held at its step; SIGHUP
  // ignored from the start when asked, as under nohup.
  pid_t start(const std::vector<std::string>& verb, bool hup_ignored = false) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["REAL_GIT"] = find_on_path("git");
    vars["PATH"] = (fixtures_->path() / "bin").string() + ":" + vars["PATH"];
    vars["TMPDIR"] = scratch.path().string();
    vars["HOLD_MARK"] = (control.path() / "held").string();
    vars["HOLD_RELEASE"] = (control.path() / "release").string();
    vars.erase("BRACKWELL_PR_BODY");
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : vars) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> words = {BRACKWELL_BIN, "--repo", repo_->path().string()};
    words.insert(words.end(), verb.begin(), verb.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const std::string err = (control.path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // An ignored signal stays ignored across the spawn.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    if (hup_ignored) ::sigaction(SIGHUP, &ignore, &previous);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (hup_ignored) ::sigaction(SIGHUP, &previous, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(spawned, 0);
    return spawned == 0 ? pid : -1;
  }

  // Waits until git holds the run, and answers the pid of the holding git;
  // -1 when the run ended first (its status in `status`).
  pid_t wait_for_hold(pid_t run, int& status) {
    const fs::path mark = control.path() / "held";
    // A deadline far past any run, so that a broken run fails the test rather than hanging it.
    for (int tick = 0; tick < 6000; ++tick) {
      if (fs::exists(mark)) return std::stoi(control.read("held"));
      if (::waitpid(run, &status, WNOHANG) == run) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(run, SIGKILL);
    ::waitpid(run, &status, 0);
    return -1;
  }

  static GitRepo* repo_;
  static TempDir* fixtures_;
  TempDir scratch;
  TempDir control;
};

GitRepo* InterruptE2e::repo_ = nullptr;
TempDir* InterruptE2e::fixtures_ = nullptr;

TEST_F(InterruptE2e, ASignalLeavesNoExportBehind) {
  const std::string select = (fixtures_->path() / "select.json").string();
  const std::string packet = (fixtures_->path() / "packet.json").string();
  const std::vector<std::vector<std::string>> verbs = {
      {"delta", "--base", "main", "--head", "work"},
      {"content", "select", "--request", select, "--repository", "r", "--json"},
      {"context", "packet", "--request", packet, "--repository", "r", "--json"},
      {"verify", "--affected-by", "main", "--plan"},
      {"couple", "--base", "main"},
  };
  for (const auto& verb : verbs) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      std::string label = verb[0] + " " + strsignal(sig);
      fs::remove(control.path() / "held");
      pid_t run = start(verb);
      ASSERT_GT(run, 0);
      int status = 0;
      pid_t git = wait_for_hold(run, status);
      ASSERT_GT(git, 0) << label << ": the run ended first, status " << status << "\n"
                        << control.read("err");
      EXPECT_FALSE(fs::is_empty(scratch.path())) << label << ": no export was live";
      ::kill(run, sig);
      ASSERT_EQ(::waitpid(run, &status, 0), run);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
          << label << ": status " << status << "\n"
          << control.read("err");
      EXPECT_TRUE(fs::is_empty(scratch.path())) << label << ": the export stayed behind";
      EXPECT_FALSE(still_runs(git)) << label << ": the git child outlived the run";
      EXPECT_EQ(control.read("err"), "") << label;
    }
  }
}

TEST_F(InterruptE2e, AnIgnoredHangupStaysIgnored) {
  pid_t run = start({"delta", "--base", "main", "--head", "work"}, true);
  ASSERT_GT(run, 0);
  int status = 0;
  ASSERT_GT(wait_for_hold(run, status), 0) << control.read("err");
  // Discarded as it is sent, since the run ignores it.
  ::kill(run, SIGHUP);
  control.write("release", "");
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << control.read("err");
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

}  // namespace
}  // namespace brackwell::testing
