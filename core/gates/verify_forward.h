#pragma once
// Forwarding a child's output pipe to standard error a whole line at a time,
// with bounded memory: complete lines as soon as their line feed arrives, a
// line longer than the read size in runs of at least 16 KiB, the rest at the
// end. The pipe is always read to its end, so the child never blocks on it.

#include <functional>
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

// Reads fd to its end, handing whole-line runs to sink.
ForwardResult forward_pipe(int fd, const RunSink& sink);
// forward_pipe to standard error.
ForwardResult forward_child_pipe(int fd);

}  // namespace brackwell
