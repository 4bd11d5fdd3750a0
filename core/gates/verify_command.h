#pragma once
// Running one declared acceptance command: `sh -c <command>` in the
// repository root, with the verification stack in its environment and
// standard input inherited. This is the one place where the system runs
// text taken from the repository, on purpose.

#include <filesystem>
#include <string_view>

#include "core/support/command_error.h"
#include "core/support/process.h"

namespace brackwell {

enum class ChildOutput : uint8_t {
  Inherit,  // the child writes to this process's standard output and error
  // Both streams to this process's standard error, whole lines at a time:
  // a second thread forwards standard output while this one forwards
  // standard error, and a warning names a pipe that could not be read whole.
  ForwardToStderr,
};

// The child's exit status; io "cannot run `{}`: {}" when it cannot be
// started, "cannot wait for `{}`: {}" when it cannot be waited for.
Result<ExitStatus> run_declared_command(const std::filesystem::path& root, std::string_view command,
                                        std::string_view verify_stack, ChildOutput output);

}  // namespace brackwell
