#include "cli/runners.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

// These refusals are printed here, not by the frame, so that each carries
// the operation name of the form that was asked for.
uint8_t refuse(bool json, std::string_view operation, const CommandError& error) {
  if (json) {
    write_failure_verdict(operation, error);
  } else {
    print_error_line("brackwell: " + format_command_error(error));
  }
  return exit_code(error);
}

}  // namespace

RunResult run_compile(const std::filesystem::path& /*root*/, bool check, bool json,
                      const std::optional<std::string>& spec, bool /*fail_on_warn*/) {
  if (spec && check) {
    return refuse(json, "compile.spec",
                  CommandError::usage("compile --spec is incompatible with --check: --spec "
                                      "validates one spec against the committed registry, --check "
                                      "compares the whole shard tree (spec 049 3.1)"));
  }
  if (json && !check && !spec) {
    return refuse(json, "compile.check",
                  CommandError::usage("compile --json requires --check: the writing form has no "
                                      "machine-readable verdict (spec 034 4); use `compile "
                                      "--check --json`"));
  }
  return fail(CommandError::internal("`compile` is not built yet"));
}

}  // namespace brackwell
