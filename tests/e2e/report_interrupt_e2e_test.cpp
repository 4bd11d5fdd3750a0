// A signal that ends brackwell-report html takes away everything the run
// made — its staging directory, the lock beside it and the parents of
// --out it created — and nothing else. The run is stopped at a counted
// point of its work by BRACKWELL_TEST_REPORT_STEP="N:SIGNAL".

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/process_probe.h"
#include "tests/support/tree_listing.h"

namespace brackwell::testing {
namespace {

std::map<std::string, std::string> place_tree(const fs::path& dir) {
  return tree_listing(dir);
}

class ReportInterruptE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(source_dir() / "examples/demo", repo_.path(), fs::copy_options::recursive);
    repo_.commit_all("demo");
  }

  // The status of a run stopped at `step` by `sig`.
  int run_stopped(const fs::path& out, int step, int sig) {
    const std::vector<std::string> env = environment_with(
        {{"NO_COLOR", "1"},
         {"BRACKWELL_TEST_REPORT_STEP", std::to_string(step) + ":" + std::to_string(sig)}});
    pid_t pid = spawn_run(
        {BRACKWELL_REPORT_BIN, "--repo", repo_.path().string(), "html", "--out", out.string()}, env,
        err_.path() / "err");
    EXPECT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  std::string err() const {
    std::ifstream in(err_.path() / "err");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  GitRepo repo_;
  TempDir err_;
};

// Each counted point, each signal, with the parents of --out already there
// or made by the run: before the site is in place the place is as it was;
// once it is, the site stays and only the staging goes.
TEST_F(ReportInterruptE2e, ASignalAtEachPointLeavesOnlyWhatTheRunDidNotMakeOrFinished) {
  struct Row {
    int step;
    const char* what;
  };
  const Row rows[] = {{1, "parents of --out made"},
                      {2, "staging directory made"},
                      {3, "manifest written"},
                      {4, "site in place"}};
  for (const Row& row : rows)
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      for (bool parents_made : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "step " << row.step << " (" << row.what << "), signal " << sig
                     << (parents_made ? ", parents made" : ", parents exist"));
        TempDir place;
        place.write("mine/NOTES.txt", "the user's own");
        const fs::path out =
            parents_made ? place.path() / "made/deeper/site" : place.path() / "mine/site";
        const auto before = place_tree(place.path());
        const int status = run_stopped(out, row.step, sig);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << err();
        auto after = place_tree(place.path());
        if (row.step < 4) {
          EXPECT_EQ(after, before);
          continue;
        }
        // The site is whole and in place; nothing of the staging is left.
        EXPECT_TRUE(fs::exists(out / "index.html"));
        EXPECT_TRUE(fs::exists(out / ".brackwell-report"));
        for (const auto& entry : fs::directory_iterator(out.parent_path()))
          EXPECT_FALSE(entry.path().filename().string().starts_with("brackwell-report-"))
              << entry.path();
        const std::string site = fs::relative(out, place.path()).string() + "/";
        std::erase_if(after, [&](const auto& entry) { return entry.first.starts_with(site); });
        auto expected = before;
        if (parents_made) expected.insert({{"made/", ""}, {"made/deeper/", ""}});
        EXPECT_EQ(after, expected);
      }
}

// A parent the run made that another fills meanwhile is not its to remove
// whole: the signal's cleanup takes away only what is still empty.
TEST_F(ReportInterruptE2e, AMadeParentSomeoneElseWroteIntoStays) {
  TempDir place;
  const fs::path out = place.path() / "made/site";
  // The run is stopped (not ended) once its parents exist, written into,
  // and then ended.
  const std::vector<std::string> env =
      environment_with({{"BRACKWELL_TEST_REPORT_STEP", "1:" + std::to_string(SIGSTOP)}});
  pid_t pid = spawn_run(
      {BRACKWELL_REPORT_BIN, "--repo", repo_.path().string(), "html", "--out", out.string()}, env,
      err_.path() / "err");
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  place.write("made/theirs.txt", "written while the run was stopped");
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << err();
  EXPECT_EQ(place.read("made/theirs.txt"), "written while the run was stopped");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(place.path() / "made"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"theirs.txt"});
}

}  // namespace
}  // namespace brackwell::testing
