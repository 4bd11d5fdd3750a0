#include "report/cmd_html.h"

#include "core/support/stdout.h"

namespace brackwell::report {

int run_html(const HtmlOptions&) {
  print_error_line("brackwell-report: html is not built yet");
  return 4;
}

}  // namespace brackwell::report
