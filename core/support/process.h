#pragma once
// Child processes with piped standard streams.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::optional<std::string> cwd;
  // Variables to set (a value) or remove (nothing), on top of this process's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string stdin_data;  // written to the child's stdin, which is then closed
};

struct ProcessResult {
  int exit_status = 0;  // the exit code, or 128 + the signal number
  bool signaled = false;
  std::string out;
  std::string err;
};

// Runs the child to completion, capturing stdout and stderr. Fails only when
// the child cannot be started or its pipes fail; a non-zero exit is a result.
Result<ProcessResult> run_process(const ProcessSpec& spec);

}  // namespace brackwell
