#include "core/support/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/interrupt_cleanup.h"

extern char** environ;

namespace brackwell {
namespace {

std::string system_text(int error) {
  return std::strerror(error);
}

std::unexpected<std::string> failed(std::string_view step, int error) {
  return std::unexpected(step.empty() ? system_text(error)
                                      : fmt::format("{}: {}", step, system_text(error)));
}

std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  for (const auto& [name, value] : spec.env) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// Where a program name is found on PATH, remembered per name, so that a long
// PATH is searched once rather than with one failed exec per entry for every
// child. Nothing is remembered for a name holding '/', nor when a relative
// PATH entry comes first (it depends on the child's directory).
class ProgramCache {
 public:
  std::string find(const std::string& name, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (path != path_) {
      found_.clear();
      path_ = path;
    }
    if (auto it = found_.find(name); it != found_.end()) return it->second;
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string_view dir(path.data() + start, end - start);
      start = end + 1;
      if (dir.empty() || dir.front() != '/') return {};
      std::string candidate = fmt::format("{}/{}", dir, name);
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return found_[name] = candidate;
      }
    }
    return {};
  }

 private:
  std::mutex mutex_;
  std::string path_;
  std::unordered_map<std::string, std::string> found_;
};

// The files to try, in order, for argv[0], as execvp would: the name itself
// when it holds '/', else the remembered match and then each PATH entry.
std::vector<std::string> exec_candidates(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/bin:/usr/bin";
  static ProgramCache cache;
  std::vector<std::string> out;
  if (std::string found = cache.find(name, path); !found.empty()) out.push_back(std::move(found));
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string_view dir(path.data() + start, end - start);
    start = end + 1;
    out.push_back(dir.empty() ? name : fmt::format("{}/{}", dir, name));
  }
  return out;
}

// Blocks SIGPIPE on this thread while it writes to a pipe, and swallows the
// one a vanished reader raised, so that EPIPE reaches the caller instead.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeBlocked() {
    if (broken_ && !already_pending_) {
      timespec zero{};
      while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void saw_broken_pipe() { broken_ = true; }

 private:
  sigset_t set_, old_;
  bool already_pending_ = false;
  bool broken_ = false;
};

ssize_t write_without_sigpipe(int fd, const char* data, size_t size) {
  SigpipeBlocked blocked;
  ssize_t put = ::write(fd, data, size);
  if (put < 0 && errno == EPIPE) {
    int saved = errno;
    blocked.saw_broken_pipe();
    errno = saved;
  }
  return put;
}

// Everything the child needs, made before it exists: between vfork and exec
// it shares this process's memory and may only make system calls.
struct ExecPlan {
  std::vector<std::string> candidates;
  std::vector<char*> candidate_ptrs;
  std::vector<char*> argv;
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  const char* cwd = nullptr;
  int sources[3] = {-1, -1, -1};  // what becomes fd 0, 1, 2; -1 keeps ours
  bool own_process_group = false;
  pid_t parent = 0;
};

// Hands the reason to the parent, whose memory the vforked child shares.
[[noreturn]] void give_up_in_child(volatile int& child_errno, int error) {
  child_errno = error;
  _exit(127);
}

// Runs in the vforked child; never returns.
[[noreturn]] void exec_child(const ExecPlan& plan, volatile int& child_errno) {
  auto give_up = [&](int error) { give_up_in_child(child_errno, error); };
  for (int target = 0; target < 3; ++target) {
    int source = plan.sources[target];
    if (source < 0) continue;
    // dup2 onto itself keeps close-on-exec set, so clear it by hand.
    if (source == target ? ::fcntl(target, F_SETFD, 0) != 0 : ::dup2(source, target) < 0)
      give_up(errno);
  }
  if (plan.cwd && ::chdir(plan.cwd) != 0) give_up(errno);
  // A run killed outright (SIGKILL) takes its children with it. The signal
  // follows the thread that made the child, which always waits for it; a
  // parent gone before this point is seen as a new parent.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(errno);
  if (::getppid() != plan.parent) _exit(127);
  // Made here, before the parent runs on, so that it holds from the start.
  if (plan.own_process_group && ::setpgid(0, 0) != 0) give_up(errno);
  // This process ignores SIGPIPE; the child gets the default back. Handlers
  // are ours and must not run here, so they go too; exec would drop them.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction current;
    if (sig == SIGPIPE || (::sigaction(sig, nullptr, &current) == 0 &&
                           current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL)) {
      ::sigaction(sig, &dfl, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = ENOENT;
  bool denied = false;
  for (char* candidate : plan.candidate_ptrs) {
    ::execve(candidate, plan.argv.data(), plan.envp.data());
    error = errno;
    if (error == EACCES) denied = true;
    if (error != ENOENT && error != ENOTDIR && error != EACCES) break;
  }
  give_up_in_child(child_errno, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

// Opens what one standard stream of the child reads or writes; for a pipe,
// parent_end receives this process's end.
bool open_stream(int target, StreamMode mode, UniqueFd& parent_end, UniqueFd& child_end,
                 int descriptor = -1) {
  switch (mode) {
    case StreamMode::Inherit:
      return true;
    case StreamMode::Descriptor:
      child_end = UniqueFd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
      return static_cast<bool>(child_end);
    case StreamMode::Null:
      child_end =
          UniqueFd(::open("/dev/null", (target == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
      return static_cast<bool>(child_end);
    case StreamMode::Pipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return false;
      bool child_reads = target == STDIN_FILENO;
      child_end = UniqueFd(fds[child_reads ? 0 : 1]);
      parent_end = UniqueFd(fds[child_reads ? 1 : 0]);
      return true;
    }
  }
  return false;
}

ExitStatus decode_status(int status) {
  ExitStatus out;
  if (WIFSIGNALED(status)) {
    out.signaled = true;
    out.exit_status = 128 + WTERMSIG(status);
  } else {
    out.exit_status = WEXITSTATUS(status);
  }
  return out;
}

}  // namespace

bool runs_in_terminal_foreground() {
  UniqueFd tty(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return tty && ::tcgetpgrp(tty.get()) == ::getpgrp();
}

std::string exit_code_text(const ExitStatus& status) {
  return status.signaled ? "None" : fmt::format("Some({})", status.exit_status);
}

ProcessOutcome<ChildProcess> ChildProcess::start(const ProcessSpec& spec, ChildStreams streams) {
  if (spec.argv.empty()) return std::unexpected(std::string("empty argument vector"));
  ChildProcess child;
  UniqueFd child_ends[3];
  if (!open_stream(STDIN_FILENO, streams.in, child.in_, child_ends[0]) ||
      !open_stream(STDOUT_FILENO, streams.out, child.out_, child_ends[1], streams.out_descriptor) ||
      !open_stream(STDERR_FILENO, streams.err, child.err_, child_ends[2])) {
    return failed("pipe", errno);
  }

  ExecPlan plan;
  plan.candidates = exec_candidates(spec.argv[0]);
  for (std::string& candidate : plan.candidates) plan.candidate_ptrs.push_back(candidate.data());
  plan.argv.reserve(spec.argv.size() + 1);
  for (const std::string& a : spec.argv) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  plan.env_strings = child_environment(spec);
  plan.envp.reserve(plan.env_strings.size() + 1);
  for (std::string& e : plan.env_strings) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  if (spec.cwd) plan.cwd = spec.cwd->c_str();
  plan.own_process_group = spec.own_process_group;
  plan.parent = ::getpid();
  for (int target = 0; target < 3; ++target) plan.sources[target] = child_ends[target].get();

  // vfork, unlike posix_spawn, maps and unmaps no stack for the child, which
  // on a busy virtual machine costs a cross-CPU flush for every child. No
  // signal may reach the child before it has dropped our handlers.
  sigset_t all, previous;
  sigfillset(&all);
  // A signal's cleanup ends the child, so it must not start before the child is registered.
  InterruptHold hold;
  ChildStartHold starting;
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  volatile int child_errno = 0;
  pid_t pid = ::vfork();
  if (pid == 0) exec_child(plan, child_errno);
  int spawn_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return failed("", spawn_errno);
  if (child_errno != 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return failed("", child_errno);
  }
  register_child(pid, spec.own_process_group);
  child.pid_ = pid;
  child.leads_group_ = spec.own_process_group;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      leads_group_(other.leads_group_),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

ChildProcess::~ChildProcess() {
  in_.reset();
  out_.reset();
  err_.reset();
  if (pid_ > 0) {
    kill();
    (void)wait();
  }
}

void ChildProcess::kill() {
  if (pid_ > 0) kill_child(pid_, leads_group_);
}

ProcessOutcome<ExitStatus> ChildProcess::wait() {
  if (pid_ <= 0) return std::unexpected(std::string("wait: the child was already reaped"));
  // Waited for first and reaped only once unregistered: until then the pid
  // stays the child's, and a signal's cleanup cannot hit another process.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = 0;
  if (reap_child(pid_, status) < 0) {
    int error = errno;
    pid_ = -1;
    return failed("wait", error);
  }
  pid_ = -1;
  return decode_status(status);
}

bool ChildProcess::exited() const {
  if (pid_ <= 0) return true;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return true;
  }
  return info.si_pid != 0;
}

UniqueFd ChildProcess::exit_descriptor() const {
  if (pid_ <= 0) return UniqueFd();
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

void kill_child(int pid, bool leads_group) {
  if (!leads_group || ::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

ProcessOutcome<void> write_to_pipe(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write_without_sigpipe(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return failed("", errno);
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return {};
}

ProcessOutcome<ProcessResult> run_process(const ProcessSpec& spec) {
  ChildStreams streams;
  streams.in = spec.stdin_data.empty() ? StreamMode::Null : StreamMode::Pipe;
  auto started = ChildProcess::start(spec, streams);
  if (!started) return std::unexpected(std::move(started.error()));
  ChildProcess& child = *started;
  UniqueFd& in = child.stdin_pipe();
  UniqueFd& out = child.stdout_pipe();
  UniqueFd& err = child.stderr_pipe();

  ProcessResult result;
  std::string_view pending = spec.stdin_data;
  if (in) ::fcntl(in.get(), F_SETFL, O_NONBLOCK);

  char buffer[65536];
  int io_errno = 0;
  const auto deadline = spec.time_limit
                            ? std::optional(std::chrono::steady_clock::now() + *spec.time_limit)
                            : std::nullopt;
  while (out || err || in) {
    pollfd fds[3];
    nfds_t n = 0;
    int out_slot = -1, err_slot = -1, in_slot = -1;
    if (out) {
      out_slot = static_cast<int>(n);
      fds[n++] = {out.get(), POLLIN, 0};
    }
    if (err) {
      err_slot = static_cast<int>(n);
      fds[n++] = {err.get(), POLLIN, 0};
    }
    if (in) {
      in_slot = static_cast<int>(n);
      fds[n++] = {in.get(), POLLOUT, 0};
    }
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                               std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<int64_t>(left.count(), 60'000));
    }
    int ready = ::poll(fds, n, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      io_errno = errno;
      break;
    }
    if (ready == 0) continue;
    auto drain = [&](int slot, UniqueFd& fd, std::string& sink) {
      if (slot < 0 || !(fds[slot].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got > 0)
        sink.append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        fd.reset();
    };
    drain(out_slot, out, result.out);
    drain(err_slot, err, result.err);
    if (in_slot >= 0 && (fds[in_slot].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write_without_sigpipe(in.get(), pending.data(), pending.size());
      if (put > 0) pending.remove_prefix(static_cast<size_t>(put));
      // A child that stops reading early is not our failure.
      if (pending.empty() || (put < 0 && errno != EINTR && errno != EAGAIN)) in.reset();
    }
  }
  in.reset();
  out.reset();
  err.reset();
  if (io_errno != 0) {
    child.kill();
    (void)child.wait();
    return failed("poll", io_errno);
  }
  if (result.timed_out) child.kill();
  auto status = child.wait();
  if (!status) return std::unexpected(std::move(status.error()));
  static_cast<ExitStatus&>(result) = *status;
  return result;
}

ProcessOutcome<ExitStatus> run_passthrough(const ProcessSpec& spec) {
  auto child =
      ChildProcess::start(spec, {StreamMode::Inherit, StreamMode::Inherit, StreamMode::Inherit});
  if (!child) return std::unexpected(std::move(child.error()));
  return child->wait();
}

}  // namespace brackwell
