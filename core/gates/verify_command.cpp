#include "core/gates/verify_command.h"

#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/gates/verify_forward.h"
#include "core/gates/verify_stack.h"
#include "core/support/stdout.h"

namespace brackwell {
namespace {

void warn_incomplete(std::string_view stream, std::string_view reason, std::string_view command) {
  print_error_line(fmt::format(
      "[verify] warning: the child's {} {} while running `{}`; its output is incomplete and the "
      "verdict is unaffected",
      stream, reason, command));
}

CommandError cannot_run(std::string_view command, std::string_view reason) {
  return CommandError::io(fmt::format("cannot run `{}`: {}", command, reason));
}

}  // namespace

Result<ExitStatus> run_declared_command(const std::filesystem::path& root, std::string_view command,
                                        std::string_view verify_stack, ChildOutput output) {
  ProcessSpec spec;
  spec.argv = {"sh", "-c", std::string(command)};
  spec.cwd = root.string();
  spec.env.emplace_back(std::string(kVerifyStackVariable), std::string(verify_stack));
  // A signal for this run alone must end what the shell started too. In the
  // terminal's foreground the command keeps the terminal instead; there the
  // terminal's signals reach the whole group anyway.
  spec.own_process_group = !runs_in_terminal_foreground();

  if (output == ChildOutput::Inherit) {
    auto status = run_passthrough(spec);
    if (!status) return fail(cannot_run(command, status.error()));
    return *status;
  }

  auto child = ChildProcess::start(spec, {StreamMode::Inherit, StreamMode::Pipe, StreamMode::Pipe});
  if (!child) return fail(cannot_run(command, child.error()));
  int out_fd = child->stdout_pipe().get();
  std::optional<ForwardResult> out_result;  // none: the forwarding ended abnormally
  std::thread forwarder;
  try {
    forwarder = std::thread([&out_result, out_fd] {
      try {
        out_result = forward_child_pipe(out_fd);
      } catch (...) {
        out_result.reset();
      }
    });
  } catch (const std::system_error& error) {
    // Without the thread nobody drains the child's standard output.
    child->kill();
    (void)child->wait();
    return fail(CommandError::io(
        fmt::format("cannot forward the output of `{}`: {}", command, error.what())));
  }
  ForwardResult err_result;
  try {
    err_result = forward_child_pipe(child->stderr_pipe().get());
  } catch (...) {
    child->kill();
    forwarder.join();
    throw;
  }
  auto status = child->wait();
  forwarder.join();

  if (!out_result) {
    warn_incomplete("stdout", "forwarding panicked", command);
  } else if (*out_result == ForwardResult::ReadFailed) {
    warn_incomplete("stdout", "could not be read to end", command);
  }
  if (err_result == ForwardResult::ReadFailed) {
    warn_incomplete("stderr", "could not be read to end", command);
  }
  if (!status) {
    return fail(CommandError::io(fmt::format("cannot wait for `{}`: {}", command, status.error())));
  }
  return *status;
}

}  // namespace brackwell
