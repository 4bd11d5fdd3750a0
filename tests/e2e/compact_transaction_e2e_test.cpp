// `compact` rewrites the whole corpus as one transaction: a signal, a kill
// or a file changed meanwhile leaves either the tree it started from or the
// whole rewrite, never a mixture. A run is stopped at a counted step of its
// apply (or of its restore) by BRACKWELL_TEST_COMPACT_STEP="N:SIGNAL".

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/hash.h"
#include "tests/support/e2e.h"
#include "tests/support/process_probe.h"

namespace brackwell::testing {
namespace {

// Every entry below the root but git's own: a file as the digest of its
// bytes, a link as its text, a directory as its name with a trailing '/'.
// Untracked and ignored ones too.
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

Tree snapshot(const fs::path& root) {
  Tree tree;
  const size_t prefix = root.native().size() + 1;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = it->path().native().substr(prefix);
    if (relative == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      tree[relative] = "link " + fs::read_symlink(it->path()).native();
    } else if (it->is_directory()) {
      tree[relative + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      tree[relative] = sha256_hex(std::string(std::istreambuf_iterator<char>(in), {}));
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

// The entries below `dir` ("specs/002-s2/"), by their paths below it.
Tree entries_below(const Tree& tree, const std::string& dir) {
  Tree out;
  for (auto it = tree.lower_bound(dir); it != tree.end() && it->first.starts_with(dir); ++it)
    if (it->first != dir) out.emplace(it->first.substr(dir.size()), it->second);
  return out;
}

// A spec directory at a name of the tree (not one set aside or being
// filled, whose names start with '.') that holds neither what it held
// before nor what the whole rewrite leaves there: half-filled, or a mixture.
std::string half_filled_directory(const Tree& now, const Tree& before, const Tree& after) {
  for (const auto& [path, digest] : now) {
    if (!path.starts_with("specs/") || !path.ends_with('/') || path == "specs/") continue;
    const std::string name = path.substr(6, path.size() - 7);
    if (name.starts_with('.') || name.find('/') != std::string::npos) continue;
    const Tree held = entries_below(now, path);
    const bool as_before = before.contains(path) && held == entries_below(before, path);
    const bool as_after = after.contains(path) && held == entries_below(after, path);
    if (!as_before && !as_after) return path;
  }
  return "";
}

// The paths that differ between two trees with no component set aside or
// being filled (none starts with '.'), outermost first: a directory that
// differs stands for everything below it.
std::vector<std::string> visible_differences(const Tree& a, const Tree& b) {
  std::set<std::string> paths;
  for (const Tree* tree : {&a, &b})
    for (const auto& [path, digest] : *tree) {
      const Tree& other = tree == &a ? b : a;
      auto there = other.find(path);
      if (there == other.end() || there->second != digest) paths.insert(path);
    }
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    std::string plain = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
    if (plain.starts_with('.') || plain.find("/.") != std::string::npos) continue;
    if (!out.empty() && plain.starts_with(out.back() + "/")) continue;
    out.push_back(plain);
  }
  return out;
}

// A copy of a repository. Git's objects, which git never writes over, are
// hard links; every other file is a copy of its own.
void copy_repository(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  constexpr auto kCopy = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path name = entry.path().filename();
    if (name != ".git") {
      fs::copy(entry.path(), to / name, kCopy);
      continue;
    }
    fs::create_directory(to / name);
    for (const fs::directory_entry& inner : fs::directory_iterator(entry.path()))
      fs::copy(inner.path(), to / name / inner.path().filename(),
               inner.path().filename() == "objects" ? kCopy | fs::copy_options::create_hard_links
                                                    : kCopy);
  }
}

struct Outcome {
  int status = 0;  // waitpid's
  std::string err;
};

std::string step_setting(long step, int sig) {
  return std::to_string(step) + ":" + std::to_string(sig);
}

// Runs compact with --force to its end, stopped at `step` by `sig` when
// given one; stderr goes to `err`.
Outcome run_compact_in(const fs::path& repo, const fs::path& plan, const fs::path& err,
                       long step = 0, int sig = 0) {
  std::vector<std::pair<std::string, std::string>> env = {{"NO_COLOR", "1"}};
  if (step > 0) env.push_back({"BRACKWELL_TEST_COMPACT_STEP", step_setting(step, sig)});
  // Under AddressSanitizer a full quarantine makes each of these large runs
  // take fresh pages for every allocation, twice the time of a run that
  // reuses them; the table judges the trees a run leaves, not its memory.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  env.push_back({"ASAN_OPTIONS",
                 std::string(sanitizer != nullptr ? sanitizer : "") + ":quarantine_size_mb=32"});
  pid_t pid = spawn_run(
      {BRACKWELL_BIN, "--repo", repo.string(), "compact", "--plan-file", plan.string(), "--force"},
      environment_with(env), err);
  Outcome result;
  EXPECT_GT(pid, 0);
  ::waitpid(pid, &result.status, 0);
  std::ifstream in(err);
  result.err = std::string(std::istreambuf_iterator<char>(in), {});
  return result;
}

// The next run, of any form: here a --plan one.
CliOutput next_run_in(const fs::path& repo, const fs::path& plan) {
  return run_brackwell(
      {"--repo", repo.string(), "compact", "--plan-file", plan.string(), "--plan"});
}

// The steps of an apply, read from the journal a run killed at its first
// step leaves.
long count_steps_in(const fs::path& repo, const fs::path& plan, const fs::path& err) {
  Outcome killed = run_compact_in(repo, plan, err, 1, SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(killed.status)) << killed.err;
  std::ifstream in(repo / ".git/brackwell-compact.journal", std::ios::binary);
  long steps = 0;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("step ")) ++steps;
  return steps;
}

// The cores this process may run on, at least one.
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

class CompactTransaction : public ::testing::Test {
 protected:
  // A corpus of `count` specs; the first is removed, so every other one is
  // renumbered and moves, and every one cites its neighbour.
  static void make_corpus(const GitRepo& repo, const TempDir& plans, int count) {
    for (int i = 1; i <= count; ++i)
      repo.write("specs/" + id_of(i) + "/spec.md",
                 spec(i, "Follows " + id_of(i > 1 ? i - 1 : count) + "."));
    repo.write("docs/guide.md", "See 002-s2 and spec 003.\n");
    repo.write(".gitignore", "build/\n");
    repo.commit_all("corpus");
    // Neither tracked nor listed by git status: the copy must keep them.
    repo.write("build/cache.txt", "ignored 002-s2\n");
    repo.write("notes.txt", "untracked 002-s2\n");
    plans.write("plan.yaml", "remove:\n  - spec: 001-s1\n    answered_by: 002-s2\n");
  }

  void make_corpus(int count) { make_corpus(start, plans, count); }

  // A fresh copy of the starting repository.
  fs::path copy(const std::string& name) {
    const fs::path dir = work.path() / name;
    copy_repository(start.path(), dir);
    return dir;
  }

  fs::path plan() const { return plans.path() / "plan.yaml"; }
  std::vector<std::string> args(const fs::path& repo) const {
    return {BRACKWELL_BIN, "--repo",        repo.string(), "compact",
            "--plan-file", plan().string(), "--force"};
  }
  Outcome run(const fs::path& repo, long step = 0, int sig = 0) {
    return run_compact_in(repo, plan(), work.path() / "err", step, sig);
  }
  static std::string fmt(long step, int sig) { return step_setting(step, sig); }
  CliOutput next_run(const fs::path& repo) const { return next_run_in(repo, plan()); }
  long count_steps(const fs::path& repo) {
    return count_steps_in(repo, plan(), work.path() / "err");
  }

  GitRepo start;
  TempDir plans;
  TempDir work;
};

// What one row of the kill table saw, judged on the main thread.
struct RowSeen {
  std::string label;
  int sig = 0;
  Outcome stopped;
  Tree now;        // after the stopped run
  CliOutput next;  // the run after a kill
  Tree restored;   // after that run
  bool journal_left = false;
};

// The table: every catchable signal restores the tree before it ends the run;
// a kill leaves a journal from which the next run restores (or finishes) it.
// The 600-spec repository and the tree an uninterrupted run leaves are made
// once; each row works on a copy of its own, the rows side by side, one per
// core.
TEST_F(CompactTransaction, AStopAtAnyStepLeavesTheStartOrTheWholeRewrite) {
  make_corpus(600);
  const Tree before = snapshot(start.path());
  const fs::path whole = copy("whole");
  Outcome done = run(whole);
  ASSERT_EQ(WEXITSTATUS(done.status), 0) << done.err;
  const Tree after = snapshot(whole);
  ASSERT_NE(before, after);
  ASSERT_FALSE(after.contains("specs/001-s1/"));

  const long steps = count_steps(copy("probe"));
  ASSERT_GT(steps, 2000);  // 599 moves, each filled aside and renamed in, one removal, the map

  std::vector<RowSeen> rows;
  for (int sig : {SIGTERM, SIGINT, SIGKILL})
    for (int point = 0; point < 20; ++point) {
      // Spread over the whole apply, the first step and the drops included.
      const long step = 1 + point * (steps - 1) / 19;
      RowSeen row;
      row.label = std::string(strsignal(sig)) + " at step " + std::to_string(step);
      row.sig = sig;
      row.stopped.status = static_cast<int>(step);  // the step, until the run's status is in
      rows.push_back(std::move(row));
    }
  std::atomic<size_t> next_row{0};
  auto lane = [&] {
    for (size_t i = next_row++; i < rows.size(); i = next_row++) {
      RowSeen& row = rows[i];
      const fs::path repo = work.path() / ("row" + std::to_string(i));
      copy_repository(start.path(), repo);
      row.stopped = run_compact_in(repo, plan(), work.path() / ("err" + std::to_string(i)),
                                   row.stopped.status, row.sig);
      row.now = snapshot(repo);
      if (row.sig == SIGKILL) {
        row.next = next_run_in(repo, plan());
        row.restored = snapshot(repo);
      }
      row.journal_left = fs::exists(repo / ".git/brackwell-compact.journal");
      fs::remove_all(repo);
    }
  };
  std::vector<std::thread> lanes;
  for (unsigned i = 0; i < std::min<unsigned>(usable_cores(), 8); ++i) lanes.emplace_back(lane);
  for (std::thread& t : lanes) t.join();

  for (const RowSeen& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(WIFSIGNALED(row.stopped.status)) << row.stopped.err;
    EXPECT_EQ(WTERMSIG(row.stopped.status), row.sig);
    if (row.sig != SIGKILL) {
      // A signal after the last step may find the run already done.
      if (row.now == before) {
        EXPECT_NE(row.stopped.err.find("compact: interrupted by SIG"), std::string::npos)
            << row.stopped.err;
      }
      EXPECT_TRUE(row.now == before || row.now == after)
          << first_difference(before, row.now) << "\n"
          << row.stopped.err;
      EXPECT_FALSE(row.journal_left);
      continue;
    }
    // Killed outright: every spec directory at its own name is whole.
    EXPECT_EQ(half_filled_directory(row.now, before, after), "");
    EXPECT_EQ(row.next.status, 2) << row.next.out << row.next.err;
    const bool finished = row.next.err.find(kFinished) != std::string::npos;
    EXPECT_TRUE(finished || row.next.err.find(kRestored) != std::string::npos) << row.next.err;
    EXPECT_EQ(row.restored, finished ? after : before)
        << first_difference(finished ? after : before, row.restored);
    EXPECT_FALSE(row.journal_left);
    // The next run names every path it put back or took away, and every
    // directory set aside that it deleted.
    const std::string& out = row.next.out;
    if (!finished) {
      for (const std::string& path : visible_differences(row.now, before)) {
        EXPECT_TRUE(out.find("  put back " + path + "\n") != std::string::npos ||
                    out.find("  took away " + path + "\n") != std::string::npos)
            << path << "\n"
            << out.substr(0, 2000);
      }
    } else {
      for (const auto& [path, digest] : row.now) {
        if (!path.starts_with("specs/.") || !path.ends_with('/') ||
            path.find('/', 6) != path.size() - 1)
          continue;
        EXPECT_NE(out.find("  deleted " + path.substr(0, path.size() - 1) + "\n"),
                  std::string::npos)
            << path << "\n"
            << out.substr(0, 2000);
      }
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
    // Before the drops, which come once the rewrite is complete.
    ASSERT_TRUE(WIFSIGNALED(run(repo, steps / 2, SIGKILL).status));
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
      // The new directory is filled aside: it is its name that is taken.
      {"specs/000-s2/spec.md", "`specs/000-s2` appeared after the tree was read"},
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
