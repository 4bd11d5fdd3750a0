#include "cli/run_cli.h"

#include <string_view>

#include "core/support/stdout.h"

namespace brackwell {

int run_cli(int argc, char** argv) {
  try {
    if (argc == 2 && (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-V")) {
      print_line("brackwell 0.30.0");
      return 0;
    }
    print_error_line("Usage: brackwell [--repo DIR] <COMMAND>");
    return 3;
  } catch (const StdoutFailure& failure) {
    return stdout_failure_status(failure);
  }
}

}  // namespace brackwell
