#include <csignal>

#include <malloc.h>

#include "cli/run_cli.h"
#include "core/support/interrupt_cleanup.h"

int main(int argc, char** argv) {
  // A run is short and its large buffers come and go: memory freed is kept
  // for reuse rather than handed back and faulted in again, which costs more
  // than the work done on it.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // A closed pipe must reach the writers as EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any thread exists, so that the signals reach the cleanup's alone.
  brackwell::start_interrupt_cleanup();
  int status = brackwell::run_cli(argc, argv);
  brackwell::await_interrupt_cleanup();
  return status;
}
