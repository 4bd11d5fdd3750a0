// A signal that has come but that the cleanup's thread has not yet taken
// when the run is about to exit still ends the run, after the cleanup. A
// signal sent to the main thread alone stays pending there for good (every
// thread blocks it), which holds the run at exactly that point.

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/support/interrupt_cleanup.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

enum class Sent { ToMainThread, ToProcess };

struct PendingCase {
  const char* name;
  int sig;
  Sent sent;
  bool ignored_at_start;
  bool ends_by_signal;
};

// Forks a run that registers `dir`, is sent the signal, and then exits 0
// the way main does: through await_interrupt_cleanup.
int run_to_exit(const PendingCase& row, const fs::path& dir) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (row.ignored_at_start) ::signal(row.sig, SIG_IGN);
  start_interrupt_cleanup();
  {
    InterruptHold hold;
    fs::create_directory(dir);
    register_scratch_dir(dir);
  }
  if (row.sent == Sent::ToMainThread)
    ::pthread_kill(::pthread_self(), row.sig);
  else
    ::kill(::getpid(), row.sig);
  await_interrupt_cleanup();
  ::_exit(0);
}

TEST(InterruptCleanup, ASignalNotYetTakenAtExitEndsTheRunAfterItsCleanup) {
  const PendingCase rows[] = {
      {"SIGINT to the main thread", SIGINT, Sent::ToMainThread, false, true},
      {"SIGTERM to the main thread", SIGTERM, Sent::ToMainThread, false, true},
      {"SIGHUP to the main thread", SIGHUP, Sent::ToMainThread, false, true},
      {"SIGQUIT to the main thread", SIGQUIT, Sent::ToMainThread, false, true},
      {"SIGUSR1 to the main thread", SIGUSR1, Sent::ToMainThread, false, true},
      {"SIGXFSZ to the main thread", SIGXFSZ, Sent::ToMainThread, false, true},
      {"SIGINT to the process", SIGINT, Sent::ToProcess, false, true},
      {"SIGTERM to the process", SIGTERM, Sent::ToProcess, false, true},
      {"SIGHUP ignored from the start", SIGHUP, Sent::ToMainThread, true, false},
  };
  for (const PendingCase& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir scratch;
    const fs::path dir = scratch.path() / "run";
    const int status = run_to_exit(row, dir);
    if (row.ends_by_signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.sig) << status;
      EXPECT_FALSE(fs::exists(dir));
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_TRUE(fs::exists(dir));
    }
  }
}

}  // namespace
}  // namespace brackwell::testing
