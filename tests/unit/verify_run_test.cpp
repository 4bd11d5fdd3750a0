// The pieces of a verify run: forwarding a child's pipe, the re-entry
// guard and the report.

#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/gates/verify_forward.h"
#include "core/gates/verify_report.h"
#include "core/gates/verify_stack.h"
#include "core/support/json_write.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace {

// What forward_pipe returned, with each run its sink accepted, in order.
struct Forwarded {
  ForwardResult result;
  std::vector<std::string> runs;
};

// Writes the chunks into a pipe from another thread, pausing after each so
// that every chunk arrives as one read, and forwards the other end.
Forwarded forward_chunks(const std::vector<std::string>& chunks, size_t fail_after = SIZE_MAX) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Owns the read end until the function returns. The writer thread closes the write end itself,
  // and that close is what lets the reader see the end of input.
  UniqueFd read_end(fds[0]);
  // The descriptor is copied into the thread, but the chunks are borrowed, so they must outlive
  // it. The join below ensures that.
  std::thread writer([&chunks, fd = fds[1]] {
    for (const std::string& chunk : chunks) {
      std::string_view rest = chunk;
      // A write may take fewer bytes than offered, so the rest is offered again until the chunk is
      // gone.
      while (!rest.empty()) {
        ssize_t put = ::write(fd, rest.data(), rest.size());
        // Gives up on the chunk after an error, as retrying the same bytes could loop forever.
        if (put <= 0) break;
        rest.remove_prefix(static_cast<size_t>(put));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  });
  Forwarded out;
  out.result = forward_pipe(read_end.get(), [&](std::string_view run) {
    // Plays a sink that breaks after accepting fail_after runs. The refused run is not recorded;
    // the default limit is never reached.
    if (out.runs.size() >= fail_after) return false;
    out.runs.emplace_back(run);
    return true;
  });
  // Must come before the return: destroying a thread that is still joinable ends the process.
  writer.join();
  return out;
}

// However the chunks coalesce into reads: the runs add up to the input,
// and every run but the last ends a line or is a 16 KiB piece of a long one.
void expect_whole_runs(const Forwarded& f, const std::vector<std::string>& chunks) {
  EXPECT_EQ(f.result, ForwardResult::Complete);
  std::string input, output;
  for (const std::string& chunk : chunks) input += chunk;
  for (const std::string& run : f.runs) output += run;
  EXPECT_EQ(output, input);
  // Written as i + 1 < size because size() - 1 would wrap around when there are no runs.
  for (size_t i = 0; i + 1 < f.runs.size(); ++i) {
    EXPECT_TRUE(f.runs[i].ends_with('\n') || f.runs[i].size() >= 16 * 1024) << i;
  }
}

TEST(ForwardPipe, WholeLinesAsTheyArrive) {
  std::vector<std::string> chunks = {"one\ntw", "o\nthr", "ee", "\nfour\nfi", "ve"};
  Forwarded f = forward_chunks(chunks);
  expect_whole_runs(f, chunks);
  // The last line has no line feed and arrives as `fi` and `ve`. It is held back until the pipe
  // closes and then sent as one run.
  EXPECT_EQ(f.runs.back(), "five");
}

TEST(ForwardPipe, LongLinesInBoundedRuns) {
  std::string piece(10 * 1024, 'x');
  // One line of 40 KiB, then a short one.
  std::vector<std::string> chunks = {piece, piece, piece, piece + "\nend"};
  Forwarded f = forward_chunks(chunks);
  expect_whole_runs(f, chunks);
  for (const std::string& run : f.runs) EXPECT_LE(run.size(), 32u * 1024);
  // With at most 32 KiB in a run, 40 KiB can't fit into one.
  EXPECT_GE(f.runs.size(), 2u);
}

TEST(ForwardPipe, AFailedWriteStopsWritingButDrainsThePipe) {
  // Far more than a pipe holds: the writer would block if reading stopped.
  std::vector<std::string> chunks(64, std::string(16 * 1024 - 1, 'y') + "\n");
  // The sink accepts the first run and refuses the next. The chunks total 1 MiB, so the join in
  // forward_chunks returns only if the reader goes on emptying the pipe.
  Forwarded f = forward_chunks(chunks, 1);
  EXPECT_EQ(f.result, ForwardResult::WriteFailed);
  EXPECT_EQ(f.runs.size(), 1u);
}

TEST(ForwardPipe, ReadFailure) {
  std::vector<std::string> runs;
  // Descriptor -1 is never open, so the first read fails.
  EXPECT_EQ(forward_pipe(-1, [&](std::string_view run) { return runs.emplace_back(run), true; }),
            ForwardResult::ReadFailed);
  bool failed = false;
  // An empty run doesn't count as a failure even with a sink that refuses everything. With `x` the
  // same sink sets the flag.
  forward_run("", failed, [](std::string_view) { return false; });
  EXPECT_FALSE(failed);
  forward_run("x", failed, [](std::string_view) { return false; });
  EXPECT_TRUE(failed);
}

// Entering appends the spec to the stack and returns it joined by commas, the form that
// read_verify_stack splits again. A spec already on the stack is refused.
TEST(VerifyStack, EnteringAndRefusing) {
  auto entered = enter_verify_stack({"010-a"}, "049-slug", "specs");
  ASSERT_TRUE(entered);
  EXPECT_EQ(*entered, "010-a,049-slug");
  EXPECT_EQ(*enter_verify_stack({}, "049-slug", "specs"), "049-slug");

  auto refused = enter_verify_stack({"010-a", "049-slug"}, "049-slug", "docs/specs/");
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().kind(), ErrorKind::Validation);
  ASSERT_EQ(refused.error().violations().size(), 1u);
  const Violation& v = refused.error().violations()[0];
  EXPECT_EQ(v.code, "R-001");
  EXPECT_EQ(v.severity, Severity::Error);
  // The chain shows the stack followed by the refused spec, so the repeated id appears twice.
  EXPECT_EQ(v.message,
            "verification re-entered itself: 010-a -> 049-slug -> 049-slug. A `## Verification` "
            "command that runs `verify` on its own spec recurses without bound.");
  EXPECT_EQ(v.path, "docs/specs//049-slug/spec.md");
}

TEST(VerifyStack, ReadFromTheEnvironment) {
  struct Case {
    const char* value;
    std::vector<std::string> stack;
  };
  // Empty pieces between commas are dropped. A value with a byte that is not UTF-8 gives an empty
  // stack, including the readable `010-a` after it.
  const Case cases[] = {
      {nullptr, {}}, {",,,", {}}, {",010-a,,049-b,", {"010-a", "049-b"}}, {"\xff,010-a", {}}};
  for (const Case& c : cases) {
    // A null value stands for an unset variable, which setenv can't express. The environment is
    // shared by the whole process, so the variable is also removed after the loop.
    if (c.value) {
      ::setenv("BRACKWELL_VERIFY_STACK", c.value, 1);
    } else {
      ::unsetenv("BRACKWELL_VERIFY_STACK");
    }
    EXPECT_EQ(read_verify_stack(), c.stack) << (c.value ? c.value : "unset");
  }
  ::unsetenv("BRACKWELL_VERIFY_STACK");
}

TEST(VerifyReport, OutcomesAndJson) {
  VerificationPlan plan{"049-x", {"a", "b", "c"}, {{"bash", 1}}, std::nullopt};
  // The index counts from one: `b` is the second of three commands. The number run includes the
  // failing command, so ran is 2 and total is 3.
  VerifyReport failed = make_verify_report(plan, 2, VerifyFailure{2, "b", 3});
  EXPECT_EQ(failed.outcome, VerificationOutcome::Failed);
  EXPECT_EQ(*render_compact_json(verify_report_to_json(failed)),
            R"({"declared":true,"failure":{"command":"b","exitCode":3,"index":2},)"
            R"("outcome":"failed","ran":2,"skipped":[{"count":1,"tag":"bash"}],)"
            R"("specId":"049-x","total":3})");

  // A failure without an exit code leaves the key out of the JSON.
  VerifyReport signaled = make_verify_report(plan, 1, VerifyFailure{1, "a", std::nullopt});
  EXPECT_FALSE(verify_report_to_json(signaled)["failure"].contains("exitCode"));

  EXPECT_EQ(make_verify_report(plan, 3, std::nullopt).outcome, VerificationOutcome::Passed);
  // A plan without commands is reported as not declared, which keeps it apart from a pass.
  VerifyReport none = make_verify_report({"049-x", {}, {}, std::nullopt}, 0, std::nullopt);
  EXPECT_EQ(none.outcome, VerificationOutcome::NotDeclared);
  EXPECT_FALSE(none.declared);
  EXPECT_EQ(verify_report_to_json(none)["outcome"], "not-declared");
  EXPECT_FALSE(verify_report_to_json(none).contains("failure"));
}

}  // namespace
}  // namespace brackwell
