#pragma once
// Nothing left behind when a signal ends a run (HUP, INT, QUIT, TERM, USR1,
// USR2, ALRM, VTALRM, PROF, XCPU, XFSZ). One thread takes those signals; it ends every registered
// child (with its process group, when it leads one) and every descendant that came back to the run
// as its subreaper, removes the registered temporary files and scratch
// directories, and then lets the signal end the process as it would have.
// The same thread reaps the descendants that come back and exit.

#include <filesystem>
#include <functional>
#include <string>

namespace brackwell {

// Called by main before any other thread exists: every thread made later
// inherits the signals blocked. A signal ignored at start stays ignored.
void start_interrupt_cleanup();

// While one lives, a signal's cleanup does not begin; making one waits out a
// cleanup under way, which ends the process. Held across making a directory,
// a temporary file or a child and registering it, so that a signal never
// falls in between. Holds nest on one thread.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
};

// Returns at once, unless a signal's cleanup is under way or a signal has
// come that the cleanup has not yet taken: then it waits for the end of the
// process, so that a run does not report the failures of a tree being
// removed under it, nor exit before the signal ends it.
void await_interrupt_cleanup();

// The undoing of a change to the user's tree that is under way: run by the
// thread that takes the signal, once no hold is held and before the rest of
// the cleanup, with the signal's number. Holds taken inside it are granted
// at once, and a further signal waits until it returns. One at a time; set
// and cleared under an InterruptHold.
void set_interrupt_rollback(std::function<void(int)> rollback);
void clear_interrupt_rollback();

// Registered under an InterruptHold; unregistered once removed.
void register_scratch_dir(const std::filesystem::path& dir);
void unregister_scratch_dir(const std::filesystem::path& dir);

// A directory the run made to hold its work (the missing parents of a place
// it writes), outermost first: after the scratch directories, each is
// removed, innermost first, while it is still the directory made (same
// device and inode) and empty, so that what another put there stays.
// Registered under an InterruptHold right after it is made.
void register_made_dir(const std::filesystem::path& dir);
void unregister_made_dir(const std::filesystem::path& dir);

// Registered under an InterruptHold and a ChildStartHold; unregistered and
// reaped in one step once the child has exited (reap_child answers
// waitpid's), so that the cleanup never signals a reused pid and the
// orphans' reaper never takes a registered child. A group leader's group is
// ended with it: its id stays taken while the leader is unreaped.
void register_child(int pid, bool leads_group = false);
int reap_child(int pid, int& status);

// While one lives, no exited orphan is reaped: held from before a child is
// made until it is registered or reaped by its maker, since an exited child
// nobody has registered yet looks like an orphan.
class ChildStartHold {
 public:
  ChildStartHold();
  ~ChildStartHold();
  ChildStartHold(const ChildStartHold&) = delete;
  ChildStartHold& operator=(const ChildStartHold&) = delete;
};

// A file `name` in the directory open at dir_fd, made by this run and not
// yet renamed into place. Registered under an InterruptHold as it is made;
// unregistered, before the descriptor is closed, once it has its name or is
// gone.
void register_temp_file(int dir_fd, const std::string& name);
void unregister_temp_file(int dir_fd, const std::string& name);

}  // namespace brackwell
