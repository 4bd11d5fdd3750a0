/*
 * Takes the process from its arguments to an exit status. run parses the arguments, matches them
 * into a Cli, checks the version pinned by the repository and dispatches the verb. A failure at
 * the last two steps goes through report_run_failure under the name from operation_name, while a
 * parse or match failure is printed as a parse message with its own status.
 */
#include "cli/run_cli.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/arg_parser.h"
#include "cli/dispatch.h"
#include "cli/grammar.h"
#include "cli/help.h"
#include "cli/match_cli_args.h"
#include "core/config/config.h"
#include "core/support/interrupt_cleanup.h"
#include "core/support/stdout.h"
#include "core/support/text.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

ParseMessageKind message_kind(MatchErrorKind kind) {
  switch (kind) {
    case MatchErrorKind::MissingSubcommand:
      return ParseMessageKind::MissingSubcommand;
    case MatchErrorKind::InvalidSubcommand:
      return ParseMessageKind::InvalidSubcommand;
    case MatchErrorKind::MissingRequiredArgument:
      return ParseMessageKind::MissingRequiredArgument;
  }
  // Reached only if kind holds a value outside the enumerators; the switch itself covers them all.
  return ParseMessageKind::MissingRequiredArgument;
}

// An explicit repository wins. If the current directory cannot be determined, "." stands in, so
// the run goes on with a relative root.
std::filesystem::path repository_root(const Cli& cli) {
  if (cli.repo) return *cli.repo;
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) return ".";
  return current;
}

int run(const std::vector<std::string>& args) {
  // The lambda turns both kinds of failure into one ParseMessage and lets the command tree and the
  // matches die before the verb runs; only the Cli is moved out.
  std::expected<Cli, ParseMessage> parsed = [&]() -> std::expected<Cli, ParseMessage> {
    Command tree = build_cli_command();
    auto matches = parse_args(tree, args);
    if (!matches) return std::unexpected(std::move(matches.error()));
    auto cli = match_cli_args(*matches);
    if (cli) return std::move(*cli);
    Command fresh = build_cli_command();
    return std::unexpected(
        ParseMessage{message_kind(cli.error().kind),
                     render_usage_error({&fresh}, escape_control_characters(cli.error().message))});
  }();
  if (!parsed) {
    print_parse_message(parsed.error());
    return parsed.error().exit_status();
  }
  const Cli& cli = *parsed;
  std::filesystem::path root = repository_root(cli);
  std::optional<std::string_view> operation = operation_name(cli.verb);

  // Capabilities skips the version check, so it still answers in a repository that pins another
  // version.
  if (!std::holds_alternative<Verb::Capabilities>(cli.verb.value)) {
    // A configuration that fails to load is the runner's to report.
    if (auto config = load_repo_config(root)) {
      if (auto pinned = check_required_version(*config, kRunningVersion); !pinned) {
        report_run_failure(operation, pinned.error());
        return exit_code(pinned.error());
      }
    }
  }

  RunResult result = dispatch_verb(root, cli);
  // A run interrupted mid-way fails on its vanishing scratch tree: that is
  // not worth a word, as the signal ends the process.
  await_interrupt_cleanup();
  if (result) return *result;
  report_run_failure(operation, result.error());
  return exit_code(result.error());
}

}  // namespace

void report_run_failure(std::optional<std::string_view> operation, const CommandError& error) {
  if (operation) {
    write_failure_verdict(*operation, error);
    return;
  }
  print_error_line(render_error_line(error));
  // Only a validation error has its violations listed below the failure line; those without a path
  // get the indented code and message.
  if (error.kind() != ErrorKind::Validation) return;
  for (const Violation& v : error.violations()) {
    print_error_line(v.path ? format_finding_line(v.code, *v.path, v.message)
                            : fmt::format("  {} {}", v.code, escape_control_characters(v.message)));
  }
}

int run_cli(int argc, char** argv) {
  try {
    // Skips the program name. With argc 0 the range is empty and argv[0] is not read; with argc 1
    // the list is empty too.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run(args);
  } catch (const StdoutFailure& failure) {
    return stdout_failure_status(failure);
  }
}

}  // namespace brackwell
