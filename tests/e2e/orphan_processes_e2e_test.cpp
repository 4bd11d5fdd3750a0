// What a verify command leaves running in a session of its own (`setsid`,
// a daemon) comes back to the run when its parent ends, as to a child
// subreaper: the run reaps it when it exits, and a signal that ends the run
// ends it too, wherever it stood in the tree and whether its parent still
// ran or had exited long before.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_probe.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// One sleeper in a session of its own whose shell exits at once (an orphan
// from the start), one whose parent is the held command's shell, and the
// command's own sleep, which holds the run. The marks hold the pids.
constexpr std::string_view kDetachingCommand =
    R"(sh -c 'setsid sleep 300 & echo $! > "$HOLD_MARK.early"'; )"
    R"(setsid sleep 300 & echo $! > "$HOLD_MARK.part" && mv "$HOLD_MARK.part" "$HOLD_MARK"; )"
    R"(sleep 300)";

// An orphan that ends by itself while the run goes on.
constexpr std::string_view kShortLivedOrphan =
    R"(sh -c 'setsid sleep 1 & echo $! > "$HOLD_MARK.part" && mv "$HOLD_MARK.part" "$HOLD_MARK"'; )"
    R"(sleep 300)";

// At a prompt the command shares the run's group; its inner shell and that
// shell's sleep are what only the subreaper can find once the command's own
// shell has been ended. They ignore the hangup that the terminal sends its
// foreground when the run, which leads the terminal's session here, ends.
constexpr std::string_view kForegroundCommand =
    R"(sh -c 'trap "" HUP; echo $$ > "$HOLD_MARK.part" && mv "$HOLD_MARK.part" "$HOLD_MARK"; sleep 300'; true)";

// Leaves a sleeper in the background holding the command's output pipes.
constexpr std::string_view kBackgroundCommand =
    R"(sleep 300 & echo $! > "$HOLD_MARK.part" && mv "$HOLD_MARK.part" "$HOLD_MARK"; echo started)";

class OrphanProcessesE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    repo_ = new TempDir();
    auto verify_spec = [](const std::string& id, std::string_view command) {
      repo_->write("specs/" + id + "/spec.md",
                   "---\nid: " + id +
                       "\ntitle: T\nstatus: approved\ncreated: 2026-01-01\nsummary: "
                       "s\n---\n# T\n\n## Verification\n\n```verify:cli\n" +
                       std::string(command) + "\n```\n");
    };
    verify_spec("061-detach", kDetachingCommand);
    verify_spec("062-short", kShortLivedOrphan);
    verify_spec("063-foreground", kForegroundCommand);
    verify_spec("064-background", kBackgroundCommand);
  }
  static void TearDownTestSuite() { delete repo_; }

  std::vector<std::string> command_line(const std::string& spec) const {
    return {BRACKWELL_BIN, "--repo", repo_->path().string(), "verify", spec};
  }
  std::vector<std::string> environment() const {
    return environment_with({{"HOLD_MARK", (control.path() / "held").string()}});
  }

  // Waits until the command has written its mark; false when the run ended first.
  bool wait_for_hold(pid_t run) {
    for (int tick = 0; tick < 6000; ++tick) {
      if (control.exists("held")) return true;
      int status = 0;
      if (::waitpid(run, &status, WNOHANG) == run) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(run, SIGKILL);
    ::waitpid(run, nullptr, 0);
    return false;
  }

  pid_t mark(const std::string& name) const {
    pid_t pid = -1;
    std::istringstream(control.read(name)) >> pid;
    return pid;
  }

  // Sends the signal and answers whether the run ended by it.
  static bool ends_by(pid_t run, int sig) {
    ::kill(run, sig);
    int status = 0;
    return ::waitpid(run, &status, 0) == run && WIFSIGNALED(status) && WTERMSIG(status) == sig;
  }

  static TempDir* repo_;
  TempDir control;
};

TempDir* OrphanProcessesE2e::repo_ = nullptr;

TEST_F(OrphanProcessesE2e, ASignalEndsWhatLeftTheCommandsSession) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string label = strsignal(sig);
    for (const char* name : {"held", "held.early"}) fs::remove(control.path() / name);
    pid_t run = spawn_run(command_line("061"), environment(), control.path() / "err");
    ASSERT_GT(run, 0);
    ASSERT_TRUE(wait_for_hold(run)) << label << "\n" << control.read("err");
    const pid_t early = mark("held.early");
    const pid_t late = mark("held");
    ASSERT_GT(early, 1) << label;
    ASSERT_GT(late, 1) << label;
    // The orphan from the start came back to the run, not to init.
    EXPECT_EQ(stat_field(early, 4), run) << label;
    // The shell wrote its mark as it started the second one, which may not
    // have left the session yet.
    bool detached = false;
    for (int tick = 0; tick < 250 && !detached; ++tick) {
      detached = stat_field(late, 6) == late;
      if (!detached) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(detached) << label << ": not in a session of its own";
    EXPECT_TRUE(ends_by(run, sig)) << label << "\n" << control.read("err");
    const bool ended = all_end({early, late});
    EXPECT_TRUE(ended) << label << ": a detached process outlived the run";
    if (!ended) {
      ::kill(early, SIGKILL);
      ::kill(late, SIGKILL);
    }
  }
}

TEST_F(OrphanProcessesE2e, AnOrphanThatEndsIsReapedWhileTheRunGoesOn) {
  pid_t run = spawn_run(command_line("062"), environment(), control.path() / "err");
  ASSERT_GT(run, 0);
  ASSERT_TRUE(wait_for_hold(run)) << control.read("err");
  const pid_t orphan = mark("held");
  ASSERT_GT(orphan, 1);
  // Its shell wrote the mark and is ending.
  pid_t parent = -1;
  for (int tick = 0; tick < 250 && parent != run; ++tick) {
    parent = stat_field(orphan, 4);
    if (parent != run) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(parent, run) << "the orphan did not come back to the run";
  bool reaped = false;
  for (int tick = 0; tick < 500 && !reaped; ++tick) {
    reaped = !still_listed(orphan);
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(reaped) << "the orphan stayed a zombie of the run";
  EXPECT_TRUE(ends_by(run, SIGTERM));
}

// In a terminal's foreground the command stays in the run's group, so a
// signal for the run alone ends only the command's shell by pid; what that
// shell started comes back to the run and is ended as well.
TEST_F(OrphanProcessesE2e, ASignalForTheRunAloneEndsAForegroundCommandWhole) {
  for (int sig : {SIGTERM, SIGHUP}) {
    const std::string label = strsignal(sig);
    fs::remove(control.path() / "held");
    int master = -1;
    pid_t run = spawn_on_terminal(command_line("063"), environment(), master);
    ASSERT_GT(run, 0) << label;
    ASSERT_TRUE(wait_for_hold(run)) << label;
    const pid_t inner = mark("held");
    const pid_t shell = stat_field(inner, 4);
    ASSERT_GT(shell, 1) << label;
    EXPECT_EQ(stat_field(shell, 5), run) << label << ": the command left the run's group";
    EXPECT_TRUE(ends_by(run, sig)) << label;
    const bool ended = all_end({shell, inner});
    EXPECT_TRUE(ended) << label << ": the command's inner shell outlived the run";
    if (!ended) ::kill(inner, SIGKILL);
    ::close(master);
  }
}

// A run ends when its commands end: under --json their output is relayed
// through pipes, and what a command left in the background holding them is
// not waited for, as the text form does not wait for it.
TEST_F(OrphanProcessesE2e, ABackgroundProcessHoldingTheOutputDoesNotHoldTheRun) {
  for (bool json : {true, false}) {
    fs::remove(control.path() / "held");
    std::vector<std::string> argv = command_line("064");
    if (json) argv.emplace_back("--json");
    pid_t run = spawn_run(argv, environment(), control.path() / "err");
    ASSERT_GT(run, 0);
    int status = 0;
    bool ended = false;
    for (int tick = 0; tick < 1000 && !ended; ++tick) {
      ended = ::waitpid(run, &status, WNOHANG) == run;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(run, SIGKILL);
      ::waitpid(run, &status, 0);
    }
    EXPECT_TRUE(ended) << (json ? "--json: " : "text: ") << "the run waited for the background";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << control.read("err");
    if (json) {
      EXPECT_NE(control.read("err").find("started\n"), std::string::npos);
    }
    if (control.exists("held")) ::kill(mark("held"), SIGKILL);
  }
}

}  // namespace
}  // namespace brackwell::testing
