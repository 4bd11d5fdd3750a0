#pragma once
// Child processes started directly from an argument vector (never through a
// shell), with SIGPIPE back at its default in the child, and ended (SIGKILL)
// when the thread that started them ends: a child is waited for by the
// thread that starts it, so only a run killed outright ends one that way.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/unique_fd.h"

namespace brackwell {

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::optional<std::string> cwd;
  // Variables to set (a value) or remove (nothing), on top of this process's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string stdin_data;  // run_process only: written to the child's stdin, which is then closed
  // The child leads a process group of its own, which is ended with it (by
  // kill() and by a signal's cleanup), so that what it started goes too.
  // Such a child is out of the terminal's foreground: it cannot read the
  // terminal, nor set its modes, and the terminal's signals miss it.
  bool own_process_group = false;
  // run_process only: a child still running this long after its start is
  // ended (SIGKILL, its group with it) and its result says so.
  std::optional<std::chrono::milliseconds> time_limit;
};

// Whether this process's group is the foreground of its controlling
// terminal: there the terminal's signals reach a child that shares the group.
bool runs_in_terminal_foreground();

struct ExitStatus {
  int exit_status = 0;  // the exit code, or 128 + the signal number
  bool signaled = false;
  bool success() const { return !signaled && exit_status == 0; }
};

// "Some(N)" for a child that exited with code N, "None" for one ended by a signal.
std::string exit_code_text(const ExitStatus& status);

struct ProcessResult : ExitStatus {
  std::string out;
  std::string err;
  bool timed_out = false;  // ended for running past ProcessSpec::time_limit
};

// The system's text for why a child could not be run; a failure after the
// start names its step ("wait: ...").
template <class T>
using ProcessOutcome = std::expected<T, std::string>;

// Runs the child to completion with stdout and stderr captured, both drained
// together so that a child filling either pipe never blocks. A non-zero exit
// is a result, not a failure.
ProcessOutcome<ProcessResult> run_process(const ProcessSpec& spec);

// Runs the child on this process's own standard streams and waits for it.
ProcessOutcome<ExitStatus> run_passthrough(const ProcessSpec& spec);

// Descriptor: the child writes its stdout to `out_descriptor`, a file the
// caller opened (and still owns).
enum class StreamMode : uint8_t { Pipe, Inherit, Null, Descriptor };

struct ChildStreams {
  StreamMode in = StreamMode::Null;
  StreamMode out = StreamMode::Pipe;
  StreamMode err = StreamMode::Pipe;
  int out_descriptor = -1;
};

// A started child whose piped streams the caller reads and writes itself,
// for answers that must be read while requests are still being written.
class ChildProcess {
 public:
  // spec.stdin_data is not used: a piped stdin is written through stdin_pipe().
  static ProcessOutcome<ChildProcess> start(const ProcessSpec& spec, ChildStreams streams);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  // A child still running is killed and reaped, so none outlives its owner.
  ~ChildProcess();

  // This process's ends of the piped streams; closing one is the caller's to do.
  UniqueFd& stdin_pipe() { return in_; }
  UniqueFd& stdout_pipe() { return out_; }
  UniqueFd& stderr_pipe() { return err_; }

  ProcessOutcome<ExitStatus> wait();
  // With its process group, when it leads one.
  void kill();
  // Whether it has exited, leaving it to be reaped by wait().
  bool exited() const;
  // A descriptor that turns readable when it exits (a pidfd), or none where
  // the system has no such thing.
  UniqueFd exit_descriptor() const;

 private:
  ChildProcess() = default;
  int pid_ = -1;
  bool leads_group_ = false;
  UniqueFd in_, out_, err_;
};

// SIGKILL for a child, and for its whole group when it leads one: until the
// leader is reaped its pid names its group.
void kill_child(int pid, bool leads_group);

// Writes all of bytes to a pipe, blocking; a reader that went away is an
// error (EPIPE), never a SIGPIPE for this process.
ProcessOutcome<void> write_to_pipe(int fd, std::string_view bytes);

}  // namespace brackwell
