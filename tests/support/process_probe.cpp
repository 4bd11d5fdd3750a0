/*
 * Starts processes under fixed signal, session and terminal conditions, then watches them with
 * signal 0 and /proc. Both spawners take the full environment as NAME=value strings, the form
 * environment_with gives, and run argv[0] as a path without a PATH search, which find_on_path can
 * do beforehand. They return the pid without waiting for it, so an ended child stays a zombie
 * until the caller reaps it. That is why still_runs and still_listed give different answers for
 * it.
 */
#include "tests/support/process_probe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace brackwell::testing {
namespace {

// The result points into the strings' own buffers, so `strings` must outlive it and stay
// unchanged. The null at the end is where exec stops reading.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

bool still_runs(pid_t pid) {
  // Signal 0 delivers nothing and only asks whether the pid can be signalled. A zombie passes this
  // test too, so the state letter below has to decide.
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, command, state;
  stat >> pid_text >> command >> state;
  // A process that vanishes after the kill above leaves the stream failed, which counts as not
  // running.
  return stat && state != "Z";
}

bool still_listed(pid_t pid) {
  // A refusal such as EPERM still proves that the process exists; only ESRCH means it is gone.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

pid_t stat_field(pid_t pid, int field) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string word;
  // Skips field - 1 words: for field 4 it drops the pid, the command and the state, and the next
  // read gives the parent. The -1 stays when the file cannot be opened.
  for (int i = 1; i < field && stat >> word; ++i) {
  }
  pid_t value = -1;
  stat >> value;
  return value;
}

bool all_end(const std::vector<pid_t>& pids) {
  // 500 rounds of 20 ms give about ten seconds. Zombies pass as ended, so nobody has to reap them
  // first.
  for (int tick = 0; tick < 500; ++tick) {
    if (std::none_of(pids.begin(), pids.end(), still_runs)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // With <= an empty last entry is looked at too: in "/bin:" the second round starts at 5, the
  // size, and tries the bare name, meaning the current directory.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return name;
}

std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& set) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" keeps "b=c" as its value.
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : set) vars[name] = value;
  // Erased after the given values are applied, so the variable is absent even when `set` names it.
  vars.erase("BRACKWELL_PR_BODY");
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : vars) env_strings.push_back(name + "=" + value);
  return env_strings;
}

pid_t spawn_run(const std::vector<std::string>& argv_words, const std::vector<std::string>& env,
                const fs::path& err, bool hup_ignored) {
  std::vector<std::string> env_strings = env;
  std::vector<char*> envp = pointers(env_strings);
  std::vector<std::string> words = argv_words;
  std::vector<char*> argv = pointers(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // SIGHUP ignored as under nohup: an ignored signal stays ignored across the spawn.
  sigset_t defaults = ending_signals();
  // Left among the defaults, SIGHUP would be reset in the child and the ignoring below would be
  // lost.
  if (hup_ignored) sigdelset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // Spawn attributes can reset a signal but not ignore it, so this process ignores SIGHUP for the
  // length of the spawn and then takes back its previous action.
  if (hup_ignored) ::sigaction(SIGHUP, &ignore, &previous);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  if (hup_ignored) ::sigaction(SIGHUP, &previous, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  EXPECT_EQ(spawned, 0);
  return spawned == 0 ? pid : -1;
}

pid_t spawn_on_terminal(const std::vector<std::string>& argv_words,
                        const std::vector<std::string>& env, int& master) {
  // O_CLOEXEC keeps the master end out of the child, so that closing it here can hang up the
  // terminal.
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  const std::string terminal = ::ptsname(master);
  std::vector<std::string> env_strings = env;
  std::vector<char*> envp = pointers(env_strings);
  std::vector<std::string> words = argv_words;
  std::vector<char*> argv = pointers(words);
  // The strings and pointer arrays are built before the fork, so the child allocates nothing and
  // makes only async-signal-safe calls before execve.
  pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : kEndingSignals) ::signal(sig, SIG_DFL);
    // A session leader's first terminal becomes its controlling one.
    int tty = ::setsid() < 0 ? -1 : ::open(terminal.c_str(), O_RDWR);
    if (tty < 0) ::_exit(127);
    for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace brackwell::testing
