#include "core/support/interrupt_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/support/remove_tree.h"

namespace brackwell {
namespace {

struct Registry {
  // Shared by whoever makes and registers a directory or a child; taken
  // whole, and never given back, by the cleanup.
  std::shared_mutex gate;
  std::mutex lock;
  std::vector<std::string> dirs;
  std::vector<pid_t> children;
};

// Never destroyed: a signal may arrive while the process is exiting.
Registry& registry() {
  static Registry* registry = new Registry;
  return *registry;
}

template <class T>
void erase_one(std::vector<T>& items, const T& item) {
  auto it = std::find(items.begin(), items.end(), item);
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

// A child may still write into a directory, and git makes leading
// directories as it checks a tree out: every child is dead before the
// directories go. New ones cannot start while the gate is held.
void end_children(const std::vector<pid_t>& children) {
  for (pid_t pid : children) ::kill(pid, SIGKILL);
  for (pid_t pid : children) {
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
  }
}

// Another thread of the run may still be making entries below a directory;
// each pass removes what is there, and nothing can be made inside a
// directory that is gone.
void remove_dirs(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs)
    for (int pass = 0; pass < 64 && !remove_tree(dir); ++pass) {
    }
}

void take_signals(sigset_t set) {
  for (;;) {
    int sig = 0;
    if (::sigwait(&set, &sig) != 0) continue;
    Registry& r = registry();
    r.gate.lock();
    r.lock.lock();
    if (!r.dirs.empty()) {
      end_children(r.children);
      remove_dirs(r.dirs);
    }
    end_as(sig);
  }
}

}  // namespace

void start_interrupt_cleanup() {
  sigset_t set;
  sigemptyset(&set);
  bool any = false;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
    any = true;
  }
  if (!any) return;
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    std::thread([set] { take_signals(set); }).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

InterruptHold::InterruptHold() {
  registry().gate.lock_shared();
}

InterruptHold::~InterruptHold() {
  registry().gate.unlock_shared();
}

void await_interrupt_cleanup() {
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
  erase_one(r.dirs, dir.string());
}

void register_child(int pid) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.children.push_back(pid);
}

void unregister_child(int pid) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  erase_one(r.children, static_cast<pid_t>(pid));
}

}  // namespace brackwell
