#include "core/support/interrupt_cleanup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/support/child_list.h"
#include "core/support/process.h"
#include "core/support/remove_tree.h"

namespace brackwell {
namespace {

// Every signal whose default ends the process without a core dump of a
// fault: a run so ended leaves nothing behind. Fault signals (SEGV, BUS,
// ABRT) are delivered to the thread at fault, and their leftovers are the
// next run's to remove.
constexpr int kCleanupSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

struct Child {
  pid_t pid;
  bool leads_group;
};

struct TempFile {
  int dir_fd;
  std::string name;
};

struct MadeDir {
  std::string path;
  dev_t dev;
  ino_t ino;
};

struct Registry {
  // Shared by whoever makes and registers a directory, a file or a child;
  // taken whole, and never given back, by the cleanup.
  std::shared_mutex gate;
  // Set once a cleanup begins: from then on no hold is granted, so that
  // holds taken one after another on many threads cannot keep it waiting.
  std::atomic<bool> closing{false};
  std::mutex lock;
  std::vector<std::string> dirs;
  std::vector<MadeDir> made_dirs;
  std::vector<TempFile> temp_files;
  std::vector<Child> children;
  std::function<void(int)> rollback;
  // The signals the cleanup takes; empty when it could not start.
  sigset_t ending{};
  // Children made and not yet registered: until they are, an exited one
  // cannot be told from an orphan, so no orphan is reaped meanwhile.
  int starting = 0;
  bool reap_deferred = false;
  // Only a run that is the subreaper of its descendants reaps what it did not
  // start; elsewhere (a test) another child is another owner's to wait for.
  bool reaps_orphans = false;
};

// The holds this thread has, nested; the cleanup's own thread counts as
// holding one, since it has the gate whole.
thread_local int hold_depth = 0;

// Never destroyed: a signal may arrive while the process is exiting.
Registry& registry() {
  static Registry* registry = new Registry;
  return *registry;
}

template <class T, class Match>
void erase_one(std::vector<T>& items, Match matches) {
  auto it = std::find_if(items.begin(), items.end(), matches);
  if (it != items.end()) items.erase(it);
}

[[noreturn]] void end_as(int sig) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(sig, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // Pending for this thread until it is unblocked here, then delivered.
  ::raise(sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + sig);
}

// Waits until the child has exited, leaving it to be reaped.
void await_exit(pid_t pid) {
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

// A child may still write into a directory, and git makes leading
// directories as it checks a tree out: every child is dead before the
// directories go. New ones cannot start while the gate is held. A group is
// ended whole, so that nothing a shell started finishes its work later.
void end_children(const std::vector<Child>& children) {
  for (const Child& child : children) kill_child(child.pid, child.leads_group);
  for (const Child& child : children) await_exit(child.pid);
}

bool is_registered(const std::vector<Child>& children, pid_t pid) {
  return std::any_of(children.begin(), children.end(),
                     [pid](const Child& child) { return child.pid == pid; });
}

// Descendants that outlived their parents came back to this process (a child
// subreaper) and are ended too: each pass ends the ones there are and waits
// until they are gone, by which time their own children have come back.
void end_orphans() {
  for (int pass = 0; pass < 4096; ++pass) {
    std::vector<ListedChild> running;
    for (const ListedChild& child : list_children())
      if (!child.exited) running.push_back(child);
    if (running.empty()) return;
    for (const ListedChild& child : running) kill_child(child.pid, child.leads_group);
    for (const ListedChild& child : running) await_exit(child.pid);
  }
}

// An exited child that nobody registered is an orphan that came back here.
// Only the first exited child can be seen without reaping it; when that one
// is registered, the ones behind it wait until its owner reaps it.
void reap_orphans(Registry& r) {
  if (!r.reaps_orphans) return;
  if (r.starting > 0) {
    r.reap_deferred = true;
    return;
  }
  r.reap_deferred = false;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (info.si_pid == 0) return;
    if (is_registered(r.children, info.si_pid)) return;
    while (::waitpid(info.si_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// The writer may rename one first; then its name is gone and the file whole.
void remove_temp_files(const std::vector<TempFile>& files) {
  for (const TempFile& file : files) ::unlinkat(file.dir_fd, file.name.c_str(), 0);
}

// Another thread of the run may still be making entries below a directory;
// each pass removes what is there, and nothing can be made inside a
// directory that is gone.
void remove_dirs(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs)
    for (int pass = 0; pass < 64 && !remove_tree(dir); ++pass) {
    }
}

void remove_made_dirs(const std::vector<MadeDir>& dirs) {
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
    struct stat info;
    if (::lstat(it->path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_dev != it->dev ||
        info.st_ino != it->ino || ::rmdir(it->path.c_str()) != 0)
      return;
  }
}

// One descriptor for the signals that end a run, one for SIGCHLD. A signal
// that ends the run is seen pending before it is taken, and `closing` is set
// in between: at any moment such a signal is either still pending, where
// await_interrupt_cleanup finds it, or its cleanup has begun.
void take_signals(int ending_fd, int child_fd) {
  Registry& r = registry();
  for (;;) {
    pollfd ready[2] = {{ending_fd, POLLIN, 0}, {child_fd, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) continue;
    if (ready[0].revents & POLLIN) break;
    signalfd_siginfo info;
    if (::read(child_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    std::lock_guard<std::mutex> guard(r.lock);
    reap_orphans(r);
  }
  r.closing = true;
  signalfd_siginfo info{};
  while (::read(ending_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
  }
  const int sig = static_cast<int>(info.ssi_signo);
  r.gate.lock();
  hold_depth = 1;
  std::function<void(int)> rollback;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    rollback = std::move(r.rollback);
  }
  // Signals stay blocked here: one more is held until the process ends.
  if (rollback) rollback(sig);
  r.lock.lock();
  end_children(r.children);
  end_orphans();
  remove_temp_files(r.temp_files);
  remove_dirs(r.dirs);
  remove_made_dirs(r.made_dirs);
  end_as(sig);
}

}  // namespace

void start_interrupt_cleanup() {
  // What a verify command or git leaves running in a session of its own
  // comes back here when its parent ends, to be reaped or ended with the rest.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {
    std::lock_guard<std::mutex> guard(registry().lock);
    registry().reaps_orphans = true;
  }
  // Ignored, it would reap every child before its waiter could.
  struct sigaction child_default {};
  child_default.sa_handler = SIG_DFL;
  sigemptyset(&child_default.sa_mask);
  ::sigaction(SIGCHLD, &child_default, nullptr);
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : kCleanupSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&ending, sig);
  }
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigset_t all = ending;
  sigaddset(&all, SIGCHLD);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  const int ending_fd = ::signalfd(-1, &ending, SFD_CLOEXEC);
  const int child_fd = ::signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
  if (ending_fd >= 0 && child_fd >= 0) {
    registry().ending = ending;
    try {
      std::thread([ending_fd, child_fd] { take_signals(ending_fd, child_fd); }).detach();
      return;
    } catch (const std::system_error&) {
    }
  }
  // Without the thread, the signals end the run as they would anyway.
  if (ending_fd >= 0) ::close(ending_fd);
  if (child_fd >= 0) ::close(child_fd);
  sigemptyset(&registry().ending);
  ::pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
}

InterruptHold::InterruptHold() {
  if (hold_depth++ > 0) return;
  Registry& r = registry();
  r.gate.lock_shared();
  if (!r.closing) return;
  r.gate.unlock_shared();
  // The cleanup ends the process; this thread's signals stay blocked.
  for (;;) ::pause();
}

InterruptHold::~InterruptHold() {
  if (--hold_depth > 0) return;
  registry().gate.unlock_shared();
}

void set_interrupt_rollback(std::function<void(int)> rollback) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.rollback = std::move(rollback);
}

void clear_interrupt_rollback() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.rollback = nullptr;
}

void await_interrupt_cleanup() {
  // A signal the cleanup's thread has not yet taken (it was sent to this
  // thread, or that thread has not run since it came) is handed to the
  // process, so that the run ends by it rather than exits as if none came.
  // Under a hold the cleanup could not begin, so none is awaited there.
  const sigset_t& ending = registry().ending;
  const timespec now{0, 0};
  siginfo_t info;
  if (const int sig = hold_depth > 0 ? -1 : ::sigtimedwait(&ending, &info, &now); sig > 0) {
    ::kill(::getpid(), sig);
    for (;;) ::pause();
  }
  InterruptHold hold;
}

void register_scratch_dir(const std::filesystem::path& dir) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.dirs.push_back(dir.string());
}

void unregister_scratch_dir(const std::filesystem::path& dir) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  erase_one(r.dirs, [name = dir.string()](const std::string& item) { return item == name; });
}

void register_made_dir(const std::filesystem::path& dir) {
  struct stat info;
  if (::lstat(dir.c_str(), &info) != 0) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.made_dirs.push_back({dir.string(), info.st_dev, info.st_ino});
}

void unregister_made_dir(const std::filesystem::path& dir) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  erase_one(r.made_dirs, [name = dir.string()](const MadeDir& item) { return item.path == name; });
}

void register_child(int pid, bool leads_group) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.children.push_back({pid, leads_group});
}

int reap_child(int pid, int& status) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  erase_one(r.children, [pid](const Child& child) { return child.pid == pid; });
  int reaped;
  while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  const int error = errno;
  reap_orphans(r);
  errno = error;
  return reaped;
}

ChildStartHold::ChildStartHold() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.starting;
}

ChildStartHold::~ChildStartHold() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (--r.starting == 0 && r.reap_deferred) reap_orphans(r);
}

void register_temp_file(int dir_fd, const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.temp_files.push_back({dir_fd, name});
}

void unregister_temp_file(int dir_fd, const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  erase_one(r.temp_files,
            [&](const TempFile& file) { return file.dir_fd == dir_fd && file.name == name; });
}

}  // namespace brackwell
