#include <csignal>

#include "cli/run_cli.h"

int main(int argc, char** argv) {
  // A closed pipe must reach the writers as EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  return brackwell::run_cli(argc, argv);
}
