/*
 * Writes whole texts to standard output and standard error, each stream under its own lock. The
 * print functions build their complete text first and pass it on in one call, so lines of
 * different threads do not mix. A failed output write throws, while a failed error write is only
 * returned as false. The status settled beforehand decides the exit when the pipe was closed.
 */
#include "core/support/stdout.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

#include "core/support/text.h"

namespace brackwell {
namespace {

std::mutex& stdout_lock() {
  static std::mutex lock;
  return lock;
}

std::atomic<int>& settled_status() {
  static std::atomic<int> status{0};
  return status;
}

std::mutex& stderr_lock() {
  static std::mutex lock;
  return lock;
}

// Writes everything or reports the errno of the failure.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      // A signal came before any byte was written, so the same write is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

void write_stdout(std::string_view text) {
  std::lock_guard<std::mutex> guard(stdout_lock());
  if (int err = write_all(STDOUT_FILENO, text)) throw StdoutFailure{err};
}

}  // namespace

void print_line_text(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  write_stdout(line);
}

// Nothing is buffered in this process, so the write itself is the flush.
void print_flush_text(std::string_view text) {
  write_stdout(text);
}

void print_escaped_line_text(std::string_view text) {
  std::string line = escape_control_characters(text);
  // Added after the escaping, which would otherwise escape this line feed too.
  line.push_back('\n');
  write_stdout(line);
}

void print_error_line(std::string_view text) {
  std::string line = escape_control_characters_by_line(text);
  line.push_back('\n');
  (void)write_error_run(line);
}

bool write_error_run(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(stderr_lock());
  return write_all(STDERR_FILENO, bytes) == 0;
}

void settle_exit_status(int status) {
  settled_status().store(status);
}

int stdout_failure_status(const StdoutFailure& failure) {
  // EPIPE is seen only where SIGPIPE does not end the process first.
  if (failure.error_number == EPIPE) return settled_status().load();
  print_error_line(std::string("brackwell: cannot write to stdout: ") +
                   std::strerror(failure.error_number));
  return 3;
}

}  // namespace brackwell
