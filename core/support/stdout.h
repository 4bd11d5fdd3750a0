#pragma once
// The writers through which every answer reaches standard output.
//
// A failed write does not end the process here: it throws StdoutFailure,
// which run_cli catches after the stack (temporary directories, children)
// has unwound, and turns into exit 0 (closed pipe) or 3.

#include <string_view>

#include <fmt/format.h>

namespace brackwell {

struct StdoutFailure {
  int error_number;  // errno of the failed write; EPIPE for a closed pipe
};

// Writes the text and one "\n".
void print_line_text(std::string_view text);
// Writes the text exactly as given.
void print_flush_text(std::string_view text);

template <class... Args>
void print_line(fmt::format_string<Args...> format, Args&&... args) {
  print_line_text(fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void print_flush(fmt::format_string<Args...> format, Args&&... args) {
  print_flush_text(fmt::format(format, std::forward<Args>(args)...));
}

// Standard error, for failure lines and warnings; its own failures are ignored.
void print_error_line(std::string_view text);
// Writes the bytes to standard error whole, under the lock that keeps runs
// of different threads from cutting into each other; false when it failed.
bool write_error_run(std::string_view bytes);

// What run_cli does with a StdoutFailure: the exit status, after printing
// "brackwell: cannot write to stdout: {}" for anything but a closed pipe.
int stdout_failure_status(const StdoutFailure& failure);

}  // namespace brackwell
