/*
 * Runs the report tool's command line through run_report and checks the exit status, stdout and
 * stderr it gives. One test reads the version and help texts, which go to stdout with status 0;
 * the other feeds in bad argument lists, which must leave stdout empty and explain themselves on
 * stderr with status 3.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using ReportArgs = std::vector<std::string>;

// Ends each argument with a space, so a failure message can run straight on into the captured
// stderr; an empty argument shows up as a doubled space.
std::string joined_report_args(const ReportArgs& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

TEST(ReportCliE2e, HelpAndVersionNameTheCompanion) {
  CliOutput version = run_report({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brackwell-report 0.30.0\n");

  CliOutput help = run_report({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* text :
       {"Usage: brackwell-report [OPTIONS] <COMMAND>", "html", "sarif", "--repo <DIR>"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }

  CliOutput html_help = run_report({"help", "html"});
  EXPECT_EQ(html_help.status, 0);
  EXPECT_NE(html_help.out.find("Usage: brackwell-report html [OPTIONS] --out <DIR>"),
            std::string::npos)
      << html_help.out;
  EXPECT_NE(html_help.out.find("--source-url <TEMPLATE>"), std::string::npos);

  CliOutput sarif_help = run_report({"sarif", "-h"});
  EXPECT_EQ(sarif_help.status, 0);
  EXPECT_NE(sarif_help.out.find("Usage: brackwell-report sarif [OPTIONS] [FILE]"),
            std::string::npos)
      << sarif_help.out;
}

TEST(ReportCliE2e, UsageErrorsExitThreeUnderTheCompanionsName) {
  // In order: a missing --out, a repeated one, one file too many, an empty value, an unknown
  // command and an option html does not take.
  const std::vector<ReportArgs> cases = {
      {"html"},
      {"html", "--out", "a", "--out", "b"},
      {"sarif", "a", "b"},
      {"sarif", "--base", ""},
      {"couple"},
      {"html", "--out", "a", "--json"},
  };
  TempDir dir;
  for (const ReportArgs& args : cases) {
    CliOutput r = run_report(args, {.cwd = dir.path()});
    EXPECT_EQ(r.status, 3) << joined_report_args(args);
    EXPECT_EQ(r.out, "") << joined_report_args(args);
    EXPECT_TRUE(r.err.starts_with("brackwell-report: ")) << joined_report_args(args) << r.err;
    EXPECT_NE(r.err.find("Usage: brackwell-report"), std::string::npos)
        << joined_report_args(args) << r.err;
  }
  // A bare call shows the help, as brackwell's does.
  CliOutput bare = run_report({}, {.cwd = dir.path()});
  EXPECT_EQ(bare.status, 3);
  EXPECT_NE(bare.err.find("Commands:"), std::string::npos) << bare.err;
}

}  // namespace
}  // namespace brackwell::testing
