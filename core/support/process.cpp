#include "core/support/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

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

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    // This process ignores SIGPIPE; its children get the default back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigmask(&attr_, &no_mask);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Sets up one standard stream; for a pipe, parent_end receives this
  // process's end and child_end holds the other until the child has started.
  bool stream(int target, StreamMode mode, UniqueFd& parent_end, UniqueFd& child_end) {
    switch (mode) {
      case StreamMode::Inherit:
        return true;
      case StreamMode::Null:
        return posix_spawn_file_actions_addopen(&actions_, target, "/dev/null",
                                                target == STDIN_FILENO ? O_RDONLY : O_WRONLY,
                                                0) == 0;
      case StreamMode::Pipe: {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        bool child_reads = target == STDIN_FILENO;
        child_end = UniqueFd(fds[child_reads ? 0 : 1]);
        parent_end = UniqueFd(fds[child_reads ? 1 : 0]);
        return posix_spawn_file_actions_adddup2(&actions_, child_end.get(), target) == 0;
      }
    }
    return false;
  }

  int spawn(const ProcessSpec& spec, pid_t& pid) {
    if (spec.cwd) {
      int rc = posix_spawn_file_actions_addchdir_np(&actions_, spec.cwd->c_str());
      if (rc != 0) return rc;
    }
    std::vector<char*> argv;
    argv.reserve(spec.argv.size() + 1);
    for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = child_environment(spec);
    std::vector<char*> envp;
    envp.reserve(env_strings.size() + 1);
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    return posix_spawnp(&pid, argv[0], &actions_, &attr_, argv.data(), envp.data());
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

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

std::string exit_code_text(const ExitStatus& status) {
  return status.signaled ? "None" : fmt::format("Some({})", status.exit_status);
}

ProcessOutcome<ChildProcess> ChildProcess::start(const ProcessSpec& spec, ChildStreams streams) {
  if (spec.argv.empty()) return std::unexpected(std::string("empty argument vector"));
  SpawnSetup setup;
  ChildProcess child;
  UniqueFd child_in, child_out, child_err;
  if (!setup.stream(STDIN_FILENO, streams.in, child.in_, child_in) ||
      !setup.stream(STDOUT_FILENO, streams.out, child.out_, child_out) ||
      !setup.stream(STDERR_FILENO, streams.err, child.err_, child_err)) {
    return failed("pipe", errno);
  }
  pid_t pid = -1;
  int rc = setup.spawn(spec, pid);
  if (rc != 0) return failed("", rc);
  child.pid_ = pid;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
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
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

ProcessOutcome<ExitStatus> ChildProcess::wait() {
  if (pid_ <= 0) return std::unexpected(std::string("wait: the child was already reaped"));
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      int error = errno;
      pid_ = -1;
      return failed("wait", error);
    }
  }
  pid_ = -1;
  return decode_status(status);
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
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      io_errno = errno;
      break;
    }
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
