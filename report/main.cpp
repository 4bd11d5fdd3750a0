#include <csignal>

#include "core/git/scratch_dir.h"
#include "core/support/interrupt_cleanup.h"
#include "core/support/process_heap.h"
#include "report/report_cli.h"

int main(int argc, char** argv) {
  brackwell::tune_process_heap();
  // A closed pipe must reach the writers as EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any thread exists, so that the signals reach the cleanup's alone.
  brackwell::start_interrupt_cleanup();
  brackwell::set_scratch_program("brackwell-report");
  int status = brackwell::report::run_report_cli(argc, argv);
  brackwell::await_interrupt_cleanup();
  return status;
}
