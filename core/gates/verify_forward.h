#pragma once
// Forwarding a child's output pipe to standard error a whole line at a time,
// with bounded memory: complete lines as soon as their line feed arrives, a
// line longer than the read size in runs of at least 16 KiB, the rest at the
// end. A pipe is read to its end, or until the child has exited and what it
// wrote has been read: what it left running in the background may hold the
// pipe open, and the run does not wait for that.

#include <functional>
#include <string>
#include <string_view>

namespace brackwell {

enum class ForwardResult {
  Complete,     // read to its end, every write succeeded
  WriteFailed,  // read to its end, but a write failed and later ones were dropped
  ReadFailed,
};

// Writes one run whole; false when it failed.
using RunSink = std::function<bool(std::string_view run)>;

// Writes the run through sink unless it is empty or failed is set; a failed
// write sets failed.
void forward_run(std::string_view run, bool& failed, const RunSink& sink);
// forward_run to standard error.
void forward_to_stderr(std::string_view run, bool& failed);

// The bytes of one stream as they arrive, handed to sink in whole-line runs.
class LineRuns {
 public:
  explicit LineRuns(RunSink sink);
  void take(std::string_view bytes);
  // The rest, at the end of the stream; the result of the whole stream.
  ForwardResult finish(bool read_failed);

 private:
  RunSink sink_;
  std::string pending_;
  bool failed_ = false;
};

// Reads fd to its end, handing whole-line runs to sink.
ForwardResult forward_pipe(int fd, const RunSink& sink);

struct ForwardPair {
  ForwardResult out = ForwardResult::Complete;
  ForwardResult err = ForwardResult::Complete;
};

// Both of a child's pipes, read side by side into their sinks until each is
// at its end, or until `exited` says the child is gone and what is left in
// the pipes has been read. `exit_fd` (a pidfd, or -1) turns readable when the
// child exits; without one `exited` is asked every 20 ms.
ForwardPair forward_child_pipes(int out_fd, int err_fd, int exit_fd,
                                const std::function<bool()>& exited, const RunSink& out_sink,
                                const RunSink& err_sink);

}  // namespace brackwell
