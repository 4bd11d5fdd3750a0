#include "core/gates/verify_command.h"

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
  // A run ends when its command ends: what the command left running in the
  // background may hold the pipes, and is not waited for.
  const UniqueFd exit_fd = child->exit_descriptor();
  const ForwardPair forwarded = forward_child_pipes(
      child->stdout_pipe().get(), child->stderr_pipe().get(), exit_fd.get(),
      [&child] { return child->exited(); }, write_error_run, write_error_run);
  child->stdout_pipe().reset();
  child->stderr_pipe().reset();
  auto status = child->wait();

  if (forwarded.out == ForwardResult::ReadFailed) {
    warn_incomplete("stdout", "could not be read to end", command);
  }
  if (forwarded.err == ForwardResult::ReadFailed) {
    warn_incomplete("stderr", "could not be read to end", command);
  }
  if (!status) {
    return fail(CommandError::io(fmt::format("cannot wait for `{}`: {}", command, status.error())));
  }
  return *status;
}

}  // namespace brackwell
