// `compact` rewrites the whole corpus as one transaction: a signal, a kill
// or a file changed meanwhile leaves either the tree it started from or the
// whole rewrite, never a mixture. A run is stopped at a counted step of its
// apply (or of its restore) by BRACKWELL_TEST_COMPACT_STEP="N:SIGNAL".

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/process_probe.h"

namespace brackwell::testing {
namespace {

using Tree = std::map<std::string, std::string>;

constexpr std::string_view kRestored =
    "compact: an interrupted run was found and restored; "
    "nothing else was done. Run the command again.";
constexpr std::string_view kFinished =
    "compact: an interrupted run was found and finished; "
    "nothing else was done. Run the command again.";

std::string spec(int ordinal, const std::string& body) {
  char id[32];
  std::snprintf(id, sizeof id, "%03d-s%d", ordinal, ordinal);
  return "---\nid: " + std::string(id) +
         "\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n---\n# " +
         std::string(id, 3) + ": T\n\n" + body + "\n";
}

std::string id_of(int ordinal) {
  char id[32];
  std::snprintf(id, sizeof id, "%03d-s%d", ordinal, ordinal);
  return id;
}

// Every entry below the root but git's own: a file with its bytes, a
// directory as its name with a trailing '/'. Untracked and ignored ones too.
Tree snapshot(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).generic_string();
    if (relative == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory() && !it->is_symlink()) {
      tree[relative + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      tree[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

// The first entry where two trees differ, for a readable failure.
std::string first_difference(const Tree& a, const Tree& b) {
  for (const auto& [path, bytes] : a) {
    auto other = b.find(path);
    if (other == b.end()) return "only before: " + path;
    if (other->second != bytes) return "differs: " + path;
  }
  for (const auto& [path, bytes] : b)
    if (!a.contains(path)) return "only after: " + path;
  return "";
}

struct Outcome {
  int status = 0;  // waitpid's
  std::string err;
};

class CompactTransaction : public ::testing::Test {
 protected:
  // A corpus of `count` specs; the first is removed, so every other one is
  // renumbered and moves, and every one cites its neighbour.
  void make_corpus(int count) {
    for (int i = 1; i <= count; ++i)
      start.write("specs/" + id_of(i) + "/spec.md",
                  spec(i, "Follows " + id_of(i > 1 ? i - 1 : count) + "."));
    start.write("docs/guide.md", "See 002-s2 and spec 003.\n");
    start.write(".gitignore", "build/\n");
    start.commit_all("corpus");
    // Neither tracked nor listed by git status: the copy must keep them.
    start.write("build/cache.txt", "ignored 002-s2\n");
    start.write("notes.txt", "untracked 002-s2\n");
    plans.write("plan.yaml", "remove:\n  - spec: 001-s1\n    answered_by: 002-s2\n");
  }

  // A fresh copy of the starting repository.
  fs::path copy(const std::string& name) {
    const fs::path dir = work.path() / name;
    fs::copy(start.path(), dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return dir;
  }

  std::vector<std::string> args(const fs::path& repo) const {
    return {BRACKWELL_BIN, "--repo",      repo.string(),
            "compact",     "--plan-file", (plans.path() / "plan.yaml").string(),
            "--force"};
  }

  // Runs compact to its end, stopped at `step` by `sig` when given one.
  Outcome run(const fs::path& repo, long step = 0, int sig = 0) {
    std::vector<std::pair<std::string, std::string>> env = {{"NO_COLOR", "1"}};
    if (step > 0) env.push_back({"BRACKWELL_TEST_COMPACT_STEP", fmt(step, sig)});
    const fs::path err = work.path() / "err";
    pid_t pid = spawn_run(args(repo), environment_with(env), err);
    Outcome result;
    EXPECT_GT(pid, 0);
    ::waitpid(pid, &result.status, 0);
    std::ifstream in(err);
    result.err = std::string(std::istreambuf_iterator<char>(in), {});
    return result;
  }

  static std::string fmt(long step, int sig) {
    return std::to_string(step) + ":" + std::to_string(sig);
  }

  // The next run, of any form: here a --plan one.
  CliOutput next_run(const fs::path& repo) const {
    return run_brackwell({"--repo", repo.string(), "compact", "--plan-file",
                          (plans.path() / "plan.yaml").string(), "--plan"});
  }

  // The steps of an apply, read from the journal a run killed at its first
  // step leaves.
  long count_steps(const fs::path& repo) {
    Outcome killed = run(repo, 1, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(killed.status)) << killed.err;
    std::ifstream in(repo / ".git/brackwell-compact.journal", std::ios::binary);
    long steps = 0;
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("step ")) ++steps;
    return steps;
  }

  GitRepo start;
  TempDir plans;
  TempDir work;
};

// The table: every catchable signal restores the tree before it ends the run;
// a kill leaves a journal from which the next run restores (or finishes) it.
TEST_F(CompactTransaction, AStopAtAnyStepLeavesTheStartOrTheWholeRewrite) {
  make_corpus(600);
  const Tree before = snapshot(start.path());
  const fs::path whole = copy("whole");
  Outcome done = run(whole);
  ASSERT_EQ(WEXITSTATUS(done.status), 0) << done.err;
  const Tree after = snapshot(whole);
  ASSERT_NE(before, after);
  ASSERT_FALSE(after.contains("specs/001-s1/"));

  const fs::path probe = copy("probe");
  const long steps = count_steps(probe);
  ASSERT_GT(steps, 2000);  // 599 moves and their directories, one removal, the map
  int row = 0;
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
    for (int point = 0; point < 20; ++point) {
      // Spread over the whole apply, the first step and the drops included.
      const long step = 1 + point * (steps - 1) / 19;
      const std::string label = std::string(strsignal(sig)) + " at step " + std::to_string(step);
      const fs::path repo = copy("row" + std::to_string(row++));
      Outcome stopped = run(repo, step, sig);
      ASSERT_TRUE(WIFSIGNALED(stopped.status)) << label << "\n" << stopped.err;
      EXPECT_EQ(WTERMSIG(stopped.status), sig) << label;
      Tree now = snapshot(repo);
      if (sig != SIGKILL) {
        // A signal after the last step may find the run already done.
        if (now == before) {
          EXPECT_NE(stopped.err.find("compact: interrupted by SIG"), std::string::npos)
              << label << "\n"
              << stopped.err;
        }
        EXPECT_TRUE(now == before || now == after)
            << label << ": " << first_difference(before, now) << "\n"
            << stopped.err;
        EXPECT_FALSE(fs::exists(repo / ".git/brackwell-compact.journal")) << label;
      } else {
        CliOutput next = next_run(repo);
        EXPECT_EQ(next.status, 2) << label << "\n" << next.out << next.err;
        const bool finished = next.err.find(kFinished) != std::string::npos;
        EXPECT_TRUE(finished || next.err.find(kRestored) != std::string::npos) << label << "\n"
                                                                               << next.err;
        now = snapshot(repo);
        EXPECT_EQ(now, finished ? after : before)
            << label << ": " << first_difference(finished ? after : before, now);
        EXPECT_FALSE(fs::exists(repo / ".git/brackwell-compact.journal")) << label;
      }
      fs::remove_all(repo);
    }
  }
}

// The cases around a dead run: its restore killed in turn, a file edited
// after it died, a second run while one holds the lock, a file edited while
// the run is stopped between two steps.
TEST_F(CompactTransaction, AroundADeadRun) {
  make_corpus(20);
  const Tree before = snapshot(start.path());
  const long steps = count_steps(copy("probe"));

  {  // A restore killed part way is resumed by the run after it.
    const fs::path repo = copy("restore");
    ASSERT_TRUE(WIFSIGNALED(run(repo, steps / 2, SIGKILL).status));
    std::vector<std::pair<std::string, std::string>> env = {
        {"BRACKWELL_TEST_COMPACT_STEP", fmt(3, SIGKILL)}};
    pid_t pid = spawn_run({BRACKWELL_BIN, "--repo", repo.string(), "compact", "--plan-file",
                           (plans.path() / "plan.yaml").string(), "--plan"},
                          environment_with(env), work.path() / "err");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(repo / ".git/brackwell-compact.journal"));
    CliOutput next = next_run(repo);
    EXPECT_EQ(next.status, 2) << next.out << next.err;
    EXPECT_NE(next.err.find(kRestored), std::string::npos) << next.err;
    EXPECT_EQ(snapshot(repo), before) << first_difference(before, snapshot(repo));
  }
  {  // A file edited after the crash is left as it is, and named.
    const fs::path repo = copy("edited");
    ASSERT_TRUE(WIFSIGNALED(run(repo, steps - 3, SIGKILL).status));
    std::ofstream(repo / "docs/guide.md", std::ios::app) << "my own line\n";
    const std::string edited = snapshot(repo).at("docs/guide.md");
    CliOutput next = next_run(repo);
    EXPECT_EQ(next.status, 2) << next.out << next.err;
    EXPECT_NE(next.out.find("left as it is, changed since that run: docs/guide.md"),
              std::string::npos)
        << next.out;
    Tree expected = before;
    expected["docs/guide.md"] = edited;
    EXPECT_EQ(snapshot(repo), expected) << first_difference(expected, snapshot(repo));
  }
  {  // While another run holds the lock, compact refuses and names it.
    const fs::path repo = copy("locked");
    const fs::path lock = repo / ".git/brackwell-compact.journal.lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_EQ(::write(fd, "4242\n", 5), 5);
    Outcome refused = run(repo);
    ::close(fd);
    EXPECT_EQ(WEXITSTATUS(refused.status), 2) << refused.err;
    EXPECT_NE(refused.err.find("another compact run (pid 4242) holds the journal's lock"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(snapshot(repo), before);
  }
  // What changes while the run is stopped after its first step is never
  // written over nor left behind: every change is undone and the run refused.
  struct Meanwhile {
    std::string file;  // written (appended to) while the run is stopped
    std::string refusal;
  };
  const std::vector<Meanwhile> meanwhile = {
      {"docs/guide.md", "`docs/guide.md` changed after the compaction read it"},
      {"specs/005-s5/spec.md", "`specs/005-s5/spec.md` changed after the compaction read it"},
      {"specs/005-s5/new.md", "`specs/005-s5` holds other files than when the compaction read it"},
      {"specs/000-s2/spec.md", "`specs/000-s2/spec.md` appeared after the tree was read"},
  };
  int round = 0;
  for (const Meanwhile& c : meanwhile) {
    const fs::path repo = copy("during" + std::to_string(round++));
    pid_t pid =
        spawn_run(args(repo), environment_with({{"BRACKWELL_TEST_COMPACT_STEP", fmt(1, SIGSTOP)}}),
                  work.path() / "err");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << c.file;
    // The same edit on a copy of the start is what must be left.
    const fs::path wanted = copy("wanted" + std::to_string(round));
    for (const fs::path& dir : {repo, wanted}) {
      fs::create_directories((dir / c.file).parent_path());
      std::ofstream(dir / c.file, std::ios::app) << "written meanwhile\n";
    }
    const Tree expected = snapshot(wanted);
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(work.path() / "err");
    const std::string err(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.file << "\n" << err;
    EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
    EXPECT_NE(err.find("every change already made was undone"), std::string::npos) << err;
    EXPECT_EQ(snapshot(repo), expected)
        << c.file << ": " << first_difference(expected, snapshot(repo));
  }
}

}  // namespace
}  // namespace brackwell::testing
