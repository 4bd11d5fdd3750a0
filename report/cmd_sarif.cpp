#include "report/cmd_sarif.h"

#include "core/support/stdout.h"

namespace brackwell::report {

int run_sarif(const SarifOptions&) {
  print_error_line("brackwell-report: sarif is not built yet");
  return 4;
}

}  // namespace brackwell::report
