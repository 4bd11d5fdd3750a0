/*
 * Runs real child processes to fix how the process layer behaves. run_process feeds stdin and
 * collects both outputs, run_passthrough lets the child use this process's own streams, and
 * ChildProcess leaves the pipes to the caller, who must write, read, close and wait in an order
 * that cannot deadlock. Several tests change state of the whole process, such as PATH, signal
 * handling or stdout, and put it back before they assert anything.
 */
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/support/process.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// Runs a script through `sh -c`. If the shell cannot be started, the failure is recorded here and
// an empty result returned, so the calling test goes on without touching a missing value.
ProcessResult run_sh(const std::string& script, std::string stdin_data = {}) {
  ProcessSpec spec;
  spec.argv = {"sh", "-c", script};
  spec.stdin_data = std::move(stdin_data);
  auto result = run_process(spec);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? *result : ProcessResult{};
}

TEST(Process, DrainsBothPipesOfALoudChild) {
  // Each stream is far larger than a pipe's buffer; the child fills stderr
  // first, so reading stdout alone would deadlock.
  ProcessResult result = run_sh(
      "head -c 10485760 /dev/zero | tr '\\0' e >&2; head -c 10485760 /dev/zero | tr '\\0' o");
  EXPECT_TRUE(result.success());
  EXPECT_EQ(result.out.size(), 10485760u);
  EXPECT_EQ(result.err.size(), 10485760u);
  // Sizes alone would not show bytes that went to the wrong stream; each one must hold nothing but
  // its own letter.
  EXPECT_EQ(result.out.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(result.err.find_first_not_of('e'), std::string::npos);
}

TEST(Process, WritesStdinWhileReadingAnswers) {
  // Four MiB is far more than a pipe holds, and `cat` sends it back as it arrives. Writing all of
  // it before reading would leave both sides blocked on full pipes.
  std::string input(4 << 20, 'x');
  for (size_t i = 0; i < input.size(); i += 4096) input[i] = '\n';
  ProcessResult echoed = run_sh("cat; echo done >&2", input);
  EXPECT_EQ(echoed.out, input);
  EXPECT_EQ(echoed.err, "done\n");
  // A child that never reads its input is no failure, and no SIGPIPE here.
  ProcessResult ignoring = run_sh("exit 0", std::string(1 << 20, 'y'));
  EXPECT_TRUE(ignoring.success());
  // An empty stdin is at its end at once.
  EXPECT_EQ(run_sh("wc -c | tr -d ' '").out, "0\n");
}

TEST(Process, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    bool signaled;
    int status;
    std::string text;
  };
  // A signal is reported as 128 plus its number, here 137, together with `signaled`. The "exit
  // 128" row shows why the flag is needed: a plain exit can reach that range too. `$$` is the
  // shell's own id, so the shell itself dies.
  const Case cases[] = {
      {"exit 0", false, 0, "Some(0)"},
      {"exit 7", false, 7, "Some(7)"},
      {"exit 128", false, 128, "Some(128)"},
      {"kill -9 $$", true, 128 + 9, "None"},
  };
  for (const Case& c : cases) {
    ProcessResult result = run_sh(c.script);
    EXPECT_EQ(result.signaled, c.signaled) << c.script;
    EXPECT_EQ(result.exit_status, c.status) << c.script;
    EXPECT_EQ(exit_code_text(result), c.text) << c.script;
    EXPECT_EQ(result.success(), c.status == 0) << c.script;
  }
}

TEST(Process, ChildGetsSigpipeBackAtItsDefault) {
  // This process ignores SIGPIPE as the program does; a shell started with it
  // ignored could not be killed by it.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  ProcessResult result = run_sh("kill -PIPE $$; echo survived");
  // Put back before the checks, so a failure cannot leave the changed handling to later tests.
  std::signal(SIGPIPE, previous);
  EXPECT_TRUE(result.signaled);
  EXPECT_EQ(result.exit_status, 128 + SIGPIPE);
  // Empty output proves the shell died at the signal and never reached its `echo`.
  EXPECT_EQ(result.out, "");
}

TEST(Process, AppliesDirectoryAndEnvironment) {
  TempDir dir;
  ::setenv("BRACKWELL_PROCESS_TEST_DROPPED", "inherited", 1);
  ::setenv("BRACKWELL_PROCESS_TEST_KEPT", "inherited", 1);
  ProcessSpec spec;
  // `${NAME-unset}` prints "unset" only for a variable that does not exist, so a variable merely
  // set to an empty string would not pass as removed.
  spec.argv = {"sh", "-c",
               "pwd; echo ${BRACKWELL_PROCESS_TEST_DROPPED-unset} $BRACKWELL_PROCESS_TEST_KEPT "
               "$BRACKWELL_PROCESS_TEST_SET"};
  spec.cwd = dir.path().string();
  // No value removes a variable and a value sets it. The KEPT one is not listed and must reach the
  // child as inherited.
  spec.env = {{"BRACKWELL_PROCESS_TEST_DROPPED", std::nullopt},
              {"BRACKWELL_PROCESS_TEST_SET", "set"}};
  auto result = run_process(spec);
  ::unsetenv("BRACKWELL_PROCESS_TEST_DROPPED");
  ::unsetenv("BRACKWELL_PROCESS_TEST_KEPT");
  // Comes after both variables are cleared, because a failed assertion leaves the test at once.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->out, dir.path().string() + "\nunset inherited set\n");
}

TEST(Process, NeverGoesThroughAShell) {
  ProcessSpec spec;
  // `printf` repeats its format for each argument, so the bars show where one ends: "a b" stays
  // whole, and the dollar sign and backquotes arrive unexpanded.
  spec.argv = {"printf", "%s|", "$HOME", "a b", "`true`;"};
  auto result = run_process(spec);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->out, "$HOME|a b|`true`;|");
}

TEST(Process, FindsProgramsOnTheCurrentPath) {
  TempDir one, two;
  // Writes a one-line script that prints its word. The file needs the execute bit added before it
  // can be run as a program.
  auto tool = [](const TempDir& dir, std::string_view word) {
    dir.write("brackwell-test-tool", fmt::format("#!/bin/sh\necho {}\n", word));
    std::filesystem::permissions(dir.path() / "brackwell-test-tool",
                                 std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  };
  tool(one, "one");
  tool(two, "two");
  // Copied into a string, since the pointer from getenv may no longer hold after setenv.
  std::string saved = std::getenv("PATH");
  // A failure to start becomes text too, so it shows up in the comparisons below and does not end
  // the test while PATH is still changed.
  auto run_tool = [] {
    auto result = run_process({{"brackwell-test-tool"}});
    return result ? result->out : "failed: " + result.error();
  };
  ::setenv("PATH", (one.path().string() + ":" + saved).c_str(), 1);
  std::string first = run_tool();
  ::setenv("PATH", (two.path().string() + ":" + one.path().string()).c_str(), 1);
  // Both folders hold the tool now and "two" comes first, so a location remembered from the first
  // run would give the wrong word.
  std::string second = run_tool();
  // A program removed after it was found: the next one on PATH runs.
  std::filesystem::remove(two.path() / "brackwell-test-tool");
  std::string third = run_tool();
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(first, "one\n");
  EXPECT_EQ(second, "two\n");
  EXPECT_EQ(third, "one\n");
}

TEST(Process, StartFailuresCarryTheSystemText) {
  // The program is not found, and the error must be the system's own wording with nothing added.
  auto missing = run_process({{"brackwell-no-such-program-anywhere"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");
  ProcessSpec spec;
  spec.argv = {"true"};
  // The program exists but its directory does not, which also counts as a failure to start, as
  // does the empty argument list below.
  spec.cwd = "/nonexistent/brackwell-dir";
  EXPECT_FALSE(run_process(spec).has_value());
  EXPECT_FALSE(run_process({}).has_value());
}

TEST(Process, PassthroughUsesOurOwnStreams) {
  TempDir dir;
  std::string captured = (dir.path() / "out.txt").string();
  int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  // Text still waiting in this process's stdout buffer would otherwise be flushed into the capture
  // file.
  fflush(stdout);
  // Keeps a second descriptor to the real stdout. It is put back right after the run and before
  // the first assertion, so the test's own messages do not land in the file.
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(file, STDOUT_FILENO);
  auto status = run_passthrough({{"sh", "-c", "echo through; exit 3"}});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exit_code_text(*status), "Some(3)");
  EXPECT_EQ(dir.read("out.txt"), "through\n");
}

TEST(Process, StreamsRequestsAndAnswersAtOnce) {
  // Every line written comes straight back, so the answers must be read
  // while the requests are still being written.
  ProcessSpec spec;
  spec.argv = {"cat"};
  auto child = ChildProcess::start(spec, {StreamMode::Pipe, StreamMode::Pipe, StreamMode::Null});
  ASSERT_TRUE(child.has_value()) << child.error();
  std::string request;
  for (int i = 0; i < 200000; ++i) request += std::to_string(i) + "\n";
  // The thread takes the write end with it and closes it on finishing. That close is what lets
  // `cat` see the end of its input and exit; if this side kept the pipe open, the read loop below
  // would wait forever. `request` is held by reference, which the later join makes valid.
  std::thread writer([in = std::move(child->stdin_pipe()), &request]() mutable {
    EXPECT_TRUE(write_to_pipe(in.get(), request).has_value());
  });
  std::string answers;
  char buffer[8192];
  // read returns 0 once `cat` has exited and its end of the pipe is closed, which ends the loop.
  for (ssize_t got; (got = ::read(child->stdout_pipe().get(), buffer, sizeof buffer)) > 0;)
    answers.append(buffer, static_cast<size_t>(got));
  // Waiting comes after the output is drained, since a child blocked on a full pipe would never
  // exit.
  auto status = child->wait();
  writer.join();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
  EXPECT_EQ(answers, request);
}

TEST(Process, StdoutToADescriptorTheCallerOwns) {
  TempDir dir;
  int file = ::open((dir.path() / "out.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ProcessSpec spec;
  spec.argv = {"sh", "-c", "read line; echo \"got $line\""};
  // The fourth value is the descriptor that the Descriptor mode hands to the child as its stdout.
  auto child =
      ChildProcess::start(spec, {StreamMode::Pipe, StreamMode::Descriptor, StreamMode::Null, file});
  ASSERT_TRUE(child.has_value()) << child.error();
  // With the output going straight to the file, there is no pipe for this side to read.
  EXPECT_FALSE(child->stdout_pipe());
  ASSERT_TRUE(write_to_pipe(child->stdin_pipe().get(), "x\n").has_value());
  child->stdin_pipe().reset();
  ASSERT_TRUE(child->wait().value().success());
  ::close(file);  // still ours: the child wrote through its own copy
  EXPECT_EQ(dir.read("out.txt"), "got x\n");
}

TEST(Process, WritingToAVanishedReaderIsAnError) {
  // With the read end closed, any write to the other end fails with EPIPE and raises SIGPIPE.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // At its default action SIGPIPE would end the whole test program, so reaching the next line
  // shows that write_to_pipe kept the signal from being delivered.
  auto previous = std::signal(SIGPIPE, SIG_DFL);
  auto written = write_to_pipe(fds[1], "lost");
  std::signal(SIGPIPE, previous);
  ::close(fds[1]);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Broken pipe");
  // Blocking the signal during the write is not enough: one left pending would strike when it is
  // unblocked. It must be gone by now.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace brackwell
