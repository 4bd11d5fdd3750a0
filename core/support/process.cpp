#include "core/support/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/unique_fd.h"

extern char** environ;

namespace brackwell {
namespace {

using Fd = UniqueFd;

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  return true;
}

std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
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

std::string describe(const ProcessSpec& spec) { return spec.argv.empty() ? "" : spec.argv[0]; }

}  // namespace

Result<ProcessResult> run_process(const ProcessSpec& spec) {
  if (spec.argv.empty()) return fail(CommandError::internal("run_process: empty argument vector"));
  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write) ||
      !make_pipe(err_read, err_write)) {
    return fail(CommandError::io(fmt::format("spawn {}: pipe: {}", describe(spec), std::strerror(errno))));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());

  // This process ignores SIGPIPE; its children get the default back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attr, &no_mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = child_environment(spec);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return fail(CommandError::io(fmt::format("spawn {}: {}", describe(spec), std::strerror(rc))));
  }
  in_read.reset();
  out_write.reset();
  err_write.reset();

  ProcessResult result;
  std::string_view pending = spec.stdin_data;
  if (pending.empty()) in_write.reset();
  if (in_write.get() >= 0) ::fcntl(in_write.get(), F_SETFL, O_NONBLOCK);

  char buffer[65536];
  bool io_failed = false;
  int io_errno = 0;
  while (out_read.get() >= 0 || err_read.get() >= 0 || in_write.get() >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    int out_slot = -1, err_slot = -1, in_slot = -1;
    if (out_read.get() >= 0) { out_slot = n; fds[n++] = {out_read.get(), POLLIN, 0}; }
    if (err_read.get() >= 0) { err_slot = n; fds[n++] = {err_read.get(), POLLIN, 0}; }
    if (in_write.get() >= 0) { in_slot = n; fds[n++] = {in_write.get(), POLLOUT, 0}; }
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      io_failed = true;
      io_errno = errno;
      break;
    }
    auto drain = [&](int slot, Fd& fd, std::string& sink) {
      if (slot < 0 || !(fds[slot].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got > 0)
        sink.append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        fd.reset();
    };
    drain(out_slot, out_read, result.out);
    drain(err_slot, err_read, result.err);
    if (in_slot >= 0 && (fds[in_slot].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = ::write(in_write.get(), pending.data(), pending.size());
      if (put > 0) pending.remove_prefix(static_cast<size_t>(put));
      // A child that stops reading early is not our failure.
      if (pending.empty() || (put < 0 && errno != EINTR && errno != EAGAIN)) in_write.reset();
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return fail(CommandError::io(fmt::format("wait {}: {}", describe(spec), std::strerror(errno))));
    }
  }
  if (io_failed) {
    return fail(CommandError::io(fmt::format("poll {}: {}", describe(spec), std::strerror(io_errno))));
  }
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.exit_status = 128 + WTERMSIG(status);
  } else {
    result.exit_status = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace brackwell
