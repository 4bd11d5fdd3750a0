// A signal that ends a run (SIGINT, SIGTERM, SIGHUP from a cancelled CI
// job or `timeout`, and every other one whose default ends the process
// without a fault) in the middle of it ends the run as the signal would and
// leaves nothing behind: no
// export in the temporary directory, no git child, no verify command nor
// anything that command started, no temporary file of the derived-tree
// writer. `git` is a wrapper that does the real work of one step and then
// holds the run there, so that the signal lands while the export is live; a
// verify command holds the run the same way; a writer is stopped while one
// of its temporary files exists.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_probe.h"
#include "tests/support/repo_test.h"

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

// The run's temporary files of the derived-tree writer, anywhere below dir.
std::vector<fs::path> temp_files_of(pid_t run, const fs::path& dir) {
  const std::string prefix = ".brackwell-" + std::to_string(run) + "-";
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".tmp")) found.push_back(entry.path());
  }
  return found;
}

// The command's shell starts a shell of its own (not as its last command, so
// that it is not simply exec'd), which starts a sleep and waits for it; the
// marker appears only if that inner shell outlives the run.
constexpr std::string_view kHoldingCommand =
    R"(sh -c 'sleep 300 & echo $$ $! > "$HOLD_MARK.part" && mv "$HOLD_MARK.part" "$HOLD_MARK"; )"
    R"(wait; touch "$HOLD_MARK.after"'; true)";

// Sets the terminal's modes, then holds the run in a shell of its own.
constexpr std::string_view kTerminalCommand =
    R"(stty sane && sh -c 'echo $$ > "$HOLD_MARK.part" && mv "$HOLD_MARK.part" "$HOLD_MARK"; )"
    R"(sleep 300'; true)";

class InterruptE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SIGQUIT, SIGXCPU and SIGXFSZ would leave a core file of the run.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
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

    verify_repo_ = new TempDir();
    auto verify_spec = [](const std::string& id, std::string_view command) {
      verify_repo_->write("specs/" + id + "/spec.md",
                          "---\nid: " + id +
                              "\ntitle: T\nstatus: approved\ncreated: 2026-01-01\nsummary: "
                              "s\n---\n# T\n\n## Verification\n\n```verify:cli\n" +
                              std::string(command) + "\n```\n");
    };
    verify_spec("049-hold", kHoldingCommand);
    verify_spec("050-terminal", kTerminalCommand);
  }
  static void TearDownTestSuite() {
    delete repo_;
    delete fixtures_;
    delete verify_repo_;
  }
  static void reindex() {
    ASSERT_EQ(run_in_repo(*repo_, {"compile"}).status, 0);
    ASSERT_EQ(run_in_repo(*repo_, {"index"}).status, 0);
  }

  // The run's environment: git held at its step, the marks in `control`.
  std::vector<std::string> environment() const {
    return environment_with(
        {{"REAL_GIT", find_on_path("git")},
         {"PATH", (fixtures_->path() / "bin").string() + ":" +
                      std::string(std::getenv("PATH") ? std::getenv("PATH") : "")},
         {"TMPDIR", scratch.path().string()},
         {"HOLD_MARK", (control.path() / "held").string()},
         {"HOLD_RELEASE", (control.path() / "release").string()}});
  }

  // The binary's argument vector on the repository (the shared one when none is named).
  static std::vector<std::string> command_line(const std::vector<std::string>& verb,
                                               const fs::path& repo) {
    std::vector<std::string> words = {BRACKWELL_BIN, "--repo",
                                      (repo.empty() ? repo_->path() : repo).string()};
    words.insert(words.end(), verb.begin(), verb.end());
    return words;
  }

  // Starts the binary; SIGHUP ignored from the start when asked, as under
  // nohup. The run has no terminal, wherever the tests run.
  pid_t start(const std::vector<std::string>& verb, bool hup_ignored = false,
              const fs::path& repo = {}) {
    return spawn_run(command_line(verb, repo), environment(), control.path() / "err", hup_ignored);
  }

  // Starts the binary in the foreground of a terminal of its own, as at a prompt.
  pid_t start_on_terminal(const std::vector<std::string>& verb, const fs::path& repo, int& master) {
    return spawn_on_terminal(command_line(verb, repo), environment(), master);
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

  // Starts the verb and stops it at a moment when one of its temporary files
  // lives in `dir`: each file it makes there is a chance, taken while the run
  // is stopped. Answers the stopped run, or -1 when it ended first.
  pid_t stop_while_writing(const std::vector<std::string>& verb, const fs::path& repo,
                           const fs::path& dir) {
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0) << dir;
    pid_t run = start(verb, false, repo);
    const std::string prefix = ".brackwell-" + std::to_string(run) + "-";
    alignas(inotify_event) char events[65536];
    int status = 0;
    pid_t stopped = -1;
    for (int tick = 0; tick < 6000 && stopped < 0; ++tick) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) {
        if (::waitpid(run, &status, WNOHANG) == run) break;
        continue;
      }
      ssize_t got = ::read(watch, events, sizeof events);
      bool made = false;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string_view(event->name).starts_with(prefix)) made = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      if (!made) continue;
      ::kill(run, SIGSTOP);
      if (::waitpid(run, &status, WUNTRACED) != run) break;
      if (!WIFSTOPPED(status)) break;
      if (!temp_files_of(run, dir).empty()) {
        stopped = run;
      } else {
        ::kill(run, SIGCONT);
      }
    }
    ::close(watch);
    if (stopped < 0 && ::waitpid(run, &status, WNOHANG) == 0) {
      ::kill(run, SIGKILL);
      ::waitpid(run, &status, 0);
    }
    return stopped;
  }

  static GitRepo* repo_;
  static TempDir* fixtures_;
  static TempDir* verify_repo_;
  TempDir scratch;
  TempDir control;
};

GitRepo* InterruptE2e::repo_ = nullptr;
TempDir* InterruptE2e::fixtures_ = nullptr;
TempDir* InterruptE2e::verify_repo_ = nullptr;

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
    for (int sig : kEndingSignals) {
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

// Verify makes no export: the command is ended for its own sake, with all it
// started, though the signal was sent to the run alone.
TEST_F(InterruptE2e, ASignalDuringVerifyEndsTheCommandAndAllItStarted) {
  for (bool json : {false, true}) {
    for (int sig : kEndingSignals) {
      std::vector<std::string> verb = {"verify", "049"};
      if (json) verb.emplace_back("--json");
      std::string label = std::string(json ? "verify --json " : "verify ") + strsignal(sig);
      fs::remove(control.path() / "held");
      pid_t run = start(verb, false, verify_repo_->path());
      ASSERT_GT(run, 0);
      int status = 0;
      pid_t inner = wait_for_hold(run, status);
      ASSERT_GT(inner, 0) << label << ": the run ended first, status " << status << "\n"
                          << control.read("err");
      pid_t sleeper = -1;
      std::istringstream(control.read("held")) >> inner >> sleeper;
      const pid_t shell = stat_field(inner, 4);
      ASSERT_GT(shell, 1) << label;
      ::kill(run, sig);
      ASSERT_EQ(::waitpid(run, &status, 0), run);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
          << label << ": status " << status << "\n"
          << control.read("err");
      const bool ended = all_end({shell, inner, sleeper});
      EXPECT_TRUE(ended) << label << ": the command outlived the run";
      EXPECT_FALSE(control.exists("held.after")) << label;
      if (!ended) ::kill(-shell, SIGKILL);
    }
  }
}

// A run killed outright cleans nothing, but its direct children die with
// it, and the next run removes its export: only a directory marked as a
// run's own (the marker naming it), owned by this user, not a link, whose
// lock is free. A live run's, another user's, a link, one whose lock is
// missing, and any unmarked one (a release before the marker's, whatever
// its age) stay.
TEST_F(InterruptE2e, WhatARunKilledOutrightLeftIsRemovedByTheNext) {
  const std::string select = (fixtures_->path() / "select.json").string();
  const std::vector<std::string> verb = {"content",      "select", "--request", select,
                                         "--repository", "r",      "--json"};
  pid_t run = start(verb);
  ASSERT_GT(run, 0);
  int status = 0;
  const pid_t git = wait_for_hold(run, status);
  ASSERT_GT(git, 0) << control.read("err");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(scratch.path())) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(left[0] / ".brackwell-run")) << "the export is not marked";
  ::kill(run, SIGKILL);
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_TRUE(all_end({git})) << "the git child outlived a run killed outright";
  ASSERT_TRUE(fs::exists(left[0]));

  // "brackwell-{word}-1-2-{attempt}", marked as the run that made it would.
  auto plant = [&](const std::string& word, int attempt, bool marked) {
    const std::string name = "brackwell-" + word + "-1-2-" + std::to_string(attempt);
    const fs::path dir = scratch.path() / name;
    fs::create_directories(dir / "tree");
    std::ofstream(dir / "tree/file") << "x";
    if (marked)
      std::ofstream(dir / ".brackwell-run") << "brackwell run 1\nprogram brackwell\nname " << name
                                            << "\npid 1\nclock 2\nlock inside\n";
    return dir;
  };
  auto lock_file = [](const fs::path& dir) {
    return ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  };
  const fs::path live = plant("content", 0, true);
  const int live_lock = lock_file(live);
  ASSERT_EQ(::flock(live_lock, LOCK_EX), 0);
  const fs::path foreign = plant("content", 1, true);
  ::close(lock_file(foreign));
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  TempDir target;
  target.write("keep", "k");
  target.write(".brackwell-run",
               "brackwell run 1\nprogram brackwell\nname brackwell-content-1-2-2\npid 1\nclock "
               "2\nlock inside\n");
  fs::create_directory_symlink(target.path(), scratch.path() / "brackwell-content-1-2-2");
  ::close(lock_file(target.path()));
  const fs::path no_lock = plant("delta", 3, true);
  const fs::path dead = plant("delta", 4, true);
  ::close(lock_file(dead));
  const fs::path earlier = plant("delta", 5, false);
  ::close(lock_file(earlier));
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(earlier, long_ago);
  const fs::path unnamed = scratch.path() / "brackwell-notes";
  fs::create_directories(unnamed / "tree");
  std::ofstream(unnamed / "tree/file") << "x";
  ::close(lock_file(unnamed));

  control.write("release", "");
  fs::remove(control.path() / "held");
  run = start(verb);
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << control.read("err");
  EXPECT_FALSE(fs::exists(left[0])) << "the dead run's export stayed";
  EXPECT_FALSE(fs::exists(dead));
  for (const fs::path& kept : {live, foreign, no_lock, earlier, unnamed})
    EXPECT_TRUE(fs::exists(kept / "tree/file")) << kept;
  EXPECT_TRUE(fs::is_symlink(scratch.path() / "brackwell-content-1-2-2"));
  EXPECT_TRUE(fs::exists(target.path() / "keep"));
  ::close(live_lock);
}

// A verify command's shell is the run's direct child: a run killed outright
// takes it along (what the shell started is beyond a parent-death signal).
TEST_F(InterruptE2e, AVerifyCommandDiesWithARunKilledOutright) {
  pid_t run = start({"verify", "049"}, false, verify_repo_->path());
  ASSERT_GT(run, 0);
  int status = 0;
  ASSERT_GT(wait_for_hold(run, status), 0) << control.read("err");
  pid_t inner = -1, sleeper = -1;
  std::istringstream(control.read("held")) >> inner >> sleeper;
  const pid_t shell = stat_field(inner, 4);
  ASSERT_GT(shell, 1);
  ::kill(run, SIGKILL);
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_TRUE(all_end({shell})) << "the command's shell outlived a run killed outright";
  ::kill(inner, SIGKILL);
  ::kill(sleeper, SIGKILL);
  ::kill(-shell, SIGKILL);
}

// A corpus large enough that its writing can be stopped part-way; each
// summary gives every spec a new shard in the registry and the index.
void write_corpus(const TempDir& repo, const std::string& summary) {
  for (int i = 1; i <= 900; ++i) {
    std::string ordinal = std::to_string(i);
    std::string id = std::string(3 - ordinal.size(), '0') + ordinal + "-s" + ordinal;
    repo.write("specs/" + id + "/spec.md", "---\nid: " + id +
                                               "\ntitle: T\nstatus: approved\ncreated: "
                                               "2026-01-01\nsummary: " +
                                               summary + "\n---\n# T\n\n## Scope\n\nText.\n");
  }
}

// The write phase of compile and index, stopped while a temporary file of
// the run exists. A signal the run can take removes the run's own files and
// leaves a tree part new and part old, which `check` calls stale; SIGKILL
// leaves its file to the next run that writes there.
TEST_F(InterruptE2e, ASignalInTheWritePhaseLeavesNoTemporaryFile) {
  struct Verb {
    std::string name;
    std::string dir;    // where most of its files go
    std::string stale;  // the line of `check` about the tree it writes
  };
  const std::vector<Verb> verbs = {
      {"compile", ".derived/spec-registry/by-spec", "spec-registry: STALE"},
      {"index", ".derived/codebase-index/by-spec", "codebase-index: STALE"},
  };
  TempDir repo;
  write_corpus(repo, "s");
  ASSERT_EQ(run_in_repo(repo, {"compile"}).status, 0);
  ASSERT_EQ(run_in_repo(repo, {"index"}).status, 0);
  int round = 0;
  for (const Verb& verb : verbs) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      std::string label = verb.name + " " + strsignal(sig);
      pid_t run = -1;
      // The run may write its last file before one is caught; a new corpus
      // gives it all to write again.
      for (int attempt = 0; attempt < 5 && run < 0; ++attempt) {
        write_corpus(repo, "s" + std::to_string(++round));
        if (verb.name == "index") {
          ASSERT_EQ(run_in_repo(repo, {"compile"}).status, 0);
        }
        run = stop_while_writing({verb.name}, repo.path(), repo.path() / verb.dir);
      }
      ASSERT_GT(run, 0) << label << ": never stopped with a temporary file live";
      ::kill(run, sig);
      ::kill(run, SIGCONT);
      int status = 0;
      ASSERT_EQ(::waitpid(run, &status, 0), run);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
          << label << ": status " << status << "\n"
          << control.read("err");
      EXPECT_EQ(temp_files_of(run, repo.path()).empty(), sig != SIGKILL) << label;
      CliOutput check = run_in_repo(repo, {"check"});
      EXPECT_EQ(check.status, 1) << label << "\n" << check.out << check.err;
      EXPECT_NE(check.err.find(verb.stale), std::string::npos) << label << "\n" << check.err;
      if (sig == SIGKILL) {
        ASSERT_EQ(run_in_repo(repo, {verb.name}).status, 0) << label;
        EXPECT_TRUE(temp_files_of(run, repo.path()).empty()) << label << ": not swept";
      }
    }
  }
}

// At a prompt the command keeps the terminal: it shares the run's process
// group, so it may set the terminal's modes (out of the foreground, `stty`
// would stop it), and Ctrl-C ends the run and the command together.
TEST_F(InterruptE2e, InATerminalsForegroundVerifyKeepsTheTerminal) {
  int master = -1;
  pid_t run = start_on_terminal({"verify", "050"}, verify_repo_->path(), master);
  ASSERT_GT(run, 0);
  int status = 0;
  pid_t inner = wait_for_hold(run, status);
  ASSERT_GT(inner, 0) << "the run ended first, status " << status;
  const pid_t shell = stat_field(inner, 4);
  EXPECT_EQ(stat_field(shell, 5), run);
  ASSERT_EQ(::write(master, "\x03", 1), 1);
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(all_end({shell, inner}));
  ::close(master);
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
