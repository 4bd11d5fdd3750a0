#pragma once

namespace brackwell {

// The process's main function: argument vector in, exit status out.
int run_cli(int argc, char** argv);

}  // namespace brackwell
