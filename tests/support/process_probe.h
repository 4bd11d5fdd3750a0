#pragma once
// Runs of the binary started and watched as a shell or a CI runner would:
// in a session of their own, or in the foreground of a terminal, with the
// processes they start looked up in /proc.

#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace brackwell::testing {

// Every signal a run ends by after its cleanup. The runs started here get
// them at their defaults (SIGHUP aside under nohup): from a shell's
// background job, SIGINT and SIGQUIT would come ignored.
inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// Running, and neither gone nor a zombie waiting to be reaped.
bool still_runs(pid_t pid);
// Still in the process table, as a zombie too: not yet reaped.
bool still_listed(pid_t pid);
// A field of /proc/PID/stat, counted from 1 as proc(5) counts them (4 the
// parent, 5 the process group); the names here hold no space.
pid_t stat_field(pid_t pid, int field);
// Waits until none of the processes runs, which a SIGKILL brings about at
// once; false when one still runs long after.
bool all_end(const std::vector<pid_t>& pids);
std::string find_on_path(const std::string& name);

// This process's environment with the given variables set.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& set);

// Starts argv[0] with stdin and stdout on /dev/null and stderr into `err`,
// leading a session of its own without a terminal; SIGHUP ignored from the
// start when asked, as under nohup. -1 when it cannot start.
pid_t spawn_run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const fs::path& err, bool hup_ignored = false);
// Starts argv[0] in the foreground of a terminal of its own, as at a prompt:
// it leads a new session whose controlling terminal is a pseudo-terminal;
// `master` gets the terminal's other end.
pid_t spawn_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        int& master);

}  // namespace brackwell::testing
