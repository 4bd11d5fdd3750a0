/*
 * Passes on what a child writes to its pipes, in whole lines where it can. Both readers hand their
 * bytes to LineRuns, which holds an unfinished line until its end arrives; finish must come last,
 * to send what is left. forward_pipe blocks on one pipe until it ends, while forward_child_pipes
 * serves two from one thread and also stops once the child has exited. After a sink fails it is
 * not called again, but reading goes on, so the child does not get stuck on a full pipe.
 */
#include "core/gates/verify_forward.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "core/support/stdout.h"

namespace brackwell {
namespace {

constexpr size_t kForwardReadSize = 16 * 1024;
// The readers here do not outgrow this: less than 16 KiB is held between reads, and a read adds at
// most 16 KiB.
constexpr size_t kPendingCapacity = 32 * 1024;
// Once the child has exited, what its background leaves writes is not
// waited for: a pipe is read until it is empty, and no further than this.
constexpr size_t kDrainAfterExit = size_t{1} << 20;

}  // namespace

void forward_run(std::string_view run, bool& failed, const RunSink& sink) {
  if (run.empty() || failed) return;
  if (!sink(run)) failed = true;
}

void forward_to_stderr(std::string_view run, bool& failed) {
  forward_run(run, failed, write_error_run);
}

LineRuns::LineRuns(RunSink sink) : sink_(std::move(sink)) {
  pending_.reserve(kPendingCapacity);
}

// With `ab` held, a read of `c\nde` sends `abc\n` and holds `de`. An unfinished line that reaches
// 16 KiB is sent in pieces, which bounds the memory held.
void LineRuns::take(std::string_view read) {
  size_t last = read.rfind('\n');
  if (last == std::string_view::npos) {
    pending_.append(read);
  } else {
    std::string_view lines = read.substr(0, last + 1);
    if (pending_.empty()) {
      forward_run(lines, failed_, sink_);
    } else {
      pending_.append(lines);
      forward_run(pending_, failed_, sink_);
    }
    pending_.assign(read.substr(last + 1));
  }
  if (pending_.size() >= kForwardReadSize) {
    forward_run(pending_, failed_, sink_);
    pending_.clear();
  }
}

ForwardResult LineRuns::finish(bool read_failed) {
  forward_run(pending_, failed_, sink_);
  pending_.clear();
  // A failed read is reported ahead of a failed write.
  if (read_failed) return ForwardResult::ReadFailed;
  return failed_ ? ForwardResult::WriteFailed : ForwardResult::Complete;
}

ForwardResult forward_pipe(int fd, const RunSink& sink) {
  char buffer[kForwardReadSize];
  LineRuns runs(sink);
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return runs.finish(true);
    }
    if (got == 0) return runs.finish(false);
    runs.take(std::string_view(buffer, static_cast<size_t>(got)));
  }
}

namespace {

// One pipe of the pair: open until its end, a failed read, or the drain
// after the child's exit.
struct ForwardedPipe {
  ForwardedPipe(int pipe_fd, const RunSink& sink) : fd(pipe_fd), runs(sink) {
    if (fd >= 0) {
      // The drain reads until EAGAIN; on a blocking descriptor it would hang while a background
      // process keeps the write end open. A negative descriptor counts as a pipe that has ended,
      // not as a failure.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) read_failed = true;
    }
    open = fd >= 0 && !read_failed;
  }
  // Reads what is there: false once nothing more will come or the pipe is empty.
  bool read_some(char* buffer, size_t& budget) {
    ssize_t got = ::read(fd, buffer, std::min(kForwardReadSize, budget));
    if (got > 0) {
      runs.take(std::string_view(buffer, static_cast<size_t>(got)));
      budget -= static_cast<size_t>(got);
      return budget > 0;
    }
    if (got < 0 && errno == EINTR) return true;
    if (got < 0 && errno == EAGAIN) return false;
    if (got < 0) read_failed = true;
    open = false;
    return false;
  }
  int fd;
  LineRuns runs;
  bool read_failed = false;
  bool open;
};

}  // namespace

ForwardPair forward_child_pipes(int out_fd, int err_fd, int exit_fd,
                                const std::function<bool()>& exited, const RunSink& out_sink,
                                const RunSink& err_sink) {
  char buffer[kForwardReadSize];
  ForwardedPipe pipes[2] = {ForwardedPipe(out_fd, out_sink), ForwardedPipe(err_fd, err_sink)};
  bool gone = false;
  while (!gone && (pipes[0].open || pipes[1].open)) {
    pollfd fds[3];
    nfds_t n = 0;
    int slots[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      if (!pipes[i].open) continue;
      slots[i] = static_cast<int>(n);
      fds[n++] = {pipes[i].fd, POLLIN, 0};
    }
    const int exit_slot = exit_fd >= 0 ? static_cast<int>(n) : -1;
    if (exit_fd >= 0) fds[n++] = {exit_fd, POLLIN, 0};
    // Without an exit descriptor nothing wakes the poll when the child exits, so it returns after
    // at most 20 ms to let `exited` be asked.
    const int ready = ::poll(fds, n, exit_fd >= 0 ? -1 : 20);
    if (ready < 0 && errno != EINTR) {
      // A pipe that had already ended keeps its result. `gone` is still false here, so no drain
      // follows.
      for (ForwardedPipe& pipe : pipes) pipe.read_failed = pipe.read_failed || pipe.open;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (slots[i] < 0 || !(fds[slots[i]].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // This budget allows one read a pass for each pipe, so that a busy one cannot starve the
      // other or the exit check.
      size_t budget = kForwardReadSize;
      (void)pipes[i].read_some(buffer, budget);
    }
    gone = exit_slot >= 0 ? (ready > 0 && (fds[exit_slot].revents & POLLIN) != 0) : exited();
  }
  // The child wrote all it wrote before it exited: that is in the pipes now.
  if (gone)
    for (ForwardedPipe& pipe : pipes) {
      size_t budget = kDrainAfterExit;
      while (pipe.open && pipe.read_some(buffer, budget)) {
      }
    }
  return {pipes[0].runs.finish(pipes[0].read_failed), pipes[1].runs.finish(pipes[1].read_failed)};
}

}  // namespace brackwell
