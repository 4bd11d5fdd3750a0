#include "core/support/interrupt_cleanup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/support/process.h"
#include "core/support/remove_tree.h"

namespace brackwell {
namespace {

struct Child {
  pid_t pid;
  bool leads_group;
};

struct TempFile {
  int dir_fd;
  std::string name;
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
  std::vector<TempFile> temp_files;
  std::vector<Child> children;
};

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

// A child may still write into a directory, and git makes leading
// directories as it checks a tree out: every child is dead before the
// directories go. New ones cannot start while the gate is held. A group is
// ended whole, so that nothing a shell started finishes its work later.
void end_children(const std::vector<Child>& children) {
  for (const Child& child : children) kill_child(child.pid, child.leads_group);
  for (const Child& child : children) {
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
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

void take_signals(sigset_t set) {
  for (;;) {
    int sig = 0;
    if (::sigwait(&set, &sig) != 0) continue;
    Registry& r = registry();
    r.closing = true;
    r.gate.lock();
    r.lock.lock();
    end_children(r.children);
    remove_temp_files(r.temp_files);
    remove_dirs(r.dirs);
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
  Registry& r = registry();
  r.gate.lock_shared();
  if (!r.closing) return;
  r.gate.unlock_shared();
  // The cleanup ends the process; this thread's signals stay blocked.
  for (;;) ::pause();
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
  erase_one(r.dirs, [name = dir.string()](const std::string& item) { return item == name; });
}

void register_child(int pid, bool leads_group) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.children.push_back({pid, leads_group});
}

void unregister_child(int pid) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  erase_one(r.children, [pid](const Child& child) { return child.pid == pid; });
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
