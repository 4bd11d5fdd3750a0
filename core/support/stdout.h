#pragma once
// The writers through which every answer reaches standard output.
//
// A failed write does not end the process here: it throws StdoutFailure,
// which run_cli catches after the stack (temporary directories, children)
// has unwound, and turns into the run's settled status (closed pipe) or 3.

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
// Writes the text with every control character escaped
// (escape_control_characters) and one "\n": for a line that quotes texts of
// files, trees or records and whose own layout holds no control character.
void print_escaped_line_text(std::string_view text);

template <class... Args>
void print_line(fmt::format_string<Args...> format, Args&&... args) {
  print_line_text(fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void print_escaped_line(fmt::format_string<Args...> format, Args&&... args) {
  print_escaped_line_text(fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void print_flush(fmt::format_string<Args...> format, Args&&... args) {
  print_flush_text(fmt::format(format, std::forward<Args>(args)...));
}

// Standard error, for failure lines and warnings; its own failures are
// ignored. Each line's control characters are escaped, the line feeds
// between lines kept.
void print_error_line(std::string_view text);
// Writes the bytes to standard error whole and unchanged, under the lock
// that keeps runs of different threads from cutting into each other; false
// when it failed.
bool write_error_run(std::string_view bytes);

// The exit status the run ends with once its answer is out. A runner settles
// it before printing, so that a reader who closes the pipe early (`check
// --json | head -c 100`) still gets the run's outcome, not a pass. 0 until
// settled.
void settle_exit_status(int status);

// What run_cli does with a StdoutFailure: the settled status for a closed
// pipe, else 3 after "brackwell: cannot write to stdout: {}".
int stdout_failure_status(const StdoutFailure& failure);

}  // namespace brackwell
