#include "core/gates/verify_forward.h"

#include <cerrno>
#include <string>

#include <unistd.h>

#include "core/support/stdout.h"

namespace brackwell {
namespace {

constexpr size_t kForwardReadSize = 16 * 1024;
constexpr size_t kPendingCapacity = 32 * 1024;

}  // namespace

void forward_run(std::string_view run, bool& failed, const RunSink& sink) {
  if (run.empty() || failed) return;
  if (!sink(run)) failed = true;
}

void forward_to_stderr(std::string_view run, bool& failed) {
  forward_run(run, failed, write_error_run);
}

ForwardResult forward_pipe(int fd, const RunSink& sink) {
  char buffer[kForwardReadSize];
  std::string pending;
  pending.reserve(kPendingCapacity);
  bool failed = false;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      forward_run(pending, failed, sink);
      return ForwardResult::ReadFailed;
    }
    if (got == 0) {
      forward_run(pending, failed, sink);
      return failed ? ForwardResult::WriteFailed : ForwardResult::Complete;
    }
    std::string_view read(buffer, static_cast<size_t>(got));
    size_t last = read.rfind('\n');
    if (last == std::string_view::npos) {
      pending.append(read);
    } else {
      std::string_view lines = read.substr(0, last + 1);
      if (pending.empty()) {
        forward_run(lines, failed, sink);
      } else {
        pending.append(lines);
        forward_run(pending, failed, sink);
      }
      pending.assign(read.substr(last + 1));
    }
    if (pending.size() >= kForwardReadSize) {
      forward_run(pending, failed, sink);
      pending.clear();
    }
  }
}

ForwardResult forward_child_pipe(int fd) {
  return forward_pipe(fd, write_error_run);
}

}  // namespace brackwell
