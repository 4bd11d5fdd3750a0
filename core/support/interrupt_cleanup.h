#pragma once
// Nothing left behind when SIGINT, SIGTERM or SIGHUP ends a run. One thread
// takes those signals; when scratch directories are registered it ends this
// process's children (which may be writing into them) and removes them, and
// then lets the signal end the process as it would have.

#include <filesystem>

namespace brackwell {

// Called by main before any other thread exists: every thread made later
// inherits the signals blocked. A signal ignored at start stays ignored.
void start_interrupt_cleanup();

// While one lives, a signal's cleanup does not begin; making one waits out a
// cleanup under way, which ends the process. Held across making a directory
// or a child and registering it, so that a signal never falls in between.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
};

// Returns at once, unless a signal's cleanup is under way: then it waits for
// the end of the process, so that a run does not report the failures of a
// tree being removed under it, nor exit before the signal ends it.
void await_interrupt_cleanup();

// Registered under an InterruptHold; unregistered once removed.
void register_scratch_dir(const std::filesystem::path& dir);
void unregister_scratch_dir(const std::filesystem::path& dir);

// Registered under an InterruptHold; unregistered once the child has exited
// and before it is reaped, so that the cleanup never signals a reused pid.
void register_child(int pid);
void unregister_child(int pid);

}  // namespace brackwell
