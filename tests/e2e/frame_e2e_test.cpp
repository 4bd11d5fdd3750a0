/*
 * Runs the program with `--version` and with no arguments, and checks the exit status and which
 * stream each answer is written to.
 */
#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

TEST(Frame, VersionOnStdout) {
  CliOutput r = run_brackwell({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "brackwell 0.30.0\n");
  EXPECT_EQ(r.err, "");
}

TEST(Frame, NoArgumentsIsUsage) {
  CliOutput r = run_brackwell({});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

}  // namespace
}  // namespace brackwell::testing
