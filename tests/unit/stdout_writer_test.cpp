#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "core/support/stdout.h"

namespace brackwell {
namespace {

// Points stdout at another descriptor for the life of the object.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) : saved_(::dup(STDOUT_FILENO)) { ::dup2(fd, STDOUT_FILENO); }
  ~StdoutRedirect() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// The status the run settled before printing, quietly: 0 for a pass.
int closed_pipe_status(int settled) {
  std::signal(SIGPIPE, SIG_IGN);  // as main() does
  settle_exit_status(settled);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  int status = -1;
  {
    StdoutRedirect redirect(fds[1]);
    try {
      print_line("lost");
    } catch (const StdoutFailure& failure) {
      EXPECT_EQ(failure.error_number, EPIPE);
      status = stdout_failure_status(failure);
    }
  }
  ::close(fds[1]);
  return status;
}

TEST(StdoutWriters, ClosedPipeEndsWithTheSettledStatus) {
  EXPECT_EQ(closed_pipe_status(0), 0);
  EXPECT_EQ(closed_pipe_status(1), 1);
  EXPECT_EQ(closed_pipe_status(4), 4);
  settle_exit_status(0);
}

TEST(StdoutWriters, FullDeviceIsExitThree) {
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  int status = -1;
  {
    StdoutRedirect redirect(fd);
    try {
      print_flush_text("{}\n");
    } catch (const StdoutFailure& failure) {
      EXPECT_EQ(failure.error_number, ENOSPC);
      status = stdout_failure_status(failure);
    }
  }
  ::close(fd);
  EXPECT_EQ(status, 3);
}

TEST(StdoutWriters, EmptyLineIsOneLineFeed) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    StdoutRedirect redirect(fds[1]);
    print_line("");
    print_flush("{}", 1);
  }
  ::close(fds[1]);
  char buffer[8] = {};
  ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, n), "\n1");
}

}  // namespace
}  // namespace brackwell
