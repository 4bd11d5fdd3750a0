// What proves a directory is a run's and a site is the report's: the exact
// texts read back, every near miss refused, and a sweep that removes a dead
// run's directory and nothing else.

#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "core/git/run_marker.h"
#include "core/git/scratch_dir.h"
#include "core/support/hash.h"
#include "core/support/unique_fd.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Its directory name joins the word, pid, clock and attempt after "brackwell-". The clock is too
// large for a double to hold exactly, so it only survives the round trip as an integer.
const RunMarker kCouple{"brackwell", "couple", 4242, 1700000000123456789, 3, LockPlace::Inside};

TEST(RunMarker, WrittenTextReadsBackAndNamesItsDirectory) {
  const std::string text = format_run_marker(kCouple);
  EXPECT_EQ(text,
            "brackwell run 1\nprogram brackwell\nname brackwell-couple-4242-1700000000123456789-3\n"
            "pid 4242\nclock 1700000000123456789\nlock inside\n");
  EXPECT_EQ(parse_run_marker(text), kCouple);
  // An inside lock is named relative to the run's directory and is the same for each run. A lock
  // beside shares the parent with other runs, so it takes the directory's full name plus ".lock".
  EXPECT_EQ(run_lock_name(kCouple), ".lock");
  // Takes the values at their edges: clock 0 and attempt 15, the last one allowed, as 16 is
  // refused below. The name starts with "brackwell-" although the program is "brackwell-report",
  // so the prefix does not come from the program.
  RunMarker report{"brackwell-report", "report", 7, 0, 15, LockPlace::Beside};
  EXPECT_EQ(parse_run_marker(format_run_marker(report)), report);
  EXPECT_EQ(run_lock_name(report), "brackwell-report-7-0-15.lock");
}

TEST(RunMarker, NearMissesAreNoMarker) {
  const std::string good = format_run_marker(kCouple);
  // Replaces the first occurrence only. A text that is not in the marker makes find return npos
  // and replace throw, so a case that no longer fits the format fails loudly instead of testing
  // the unchanged marker.
  auto swapped = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Most cases alter one detail of a good marker. The pid and clock lines repeat numbers that are
  // also in the name, and a difference in the last digit is enough to refuse. Numbers have one
  // spelling, so "04242" and "-03" are no good either. The pid that is too large is ten times
  // 2^64, which 64-bit arithmetic would wrap round to 0.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no final newline", good.substr(0, good.size() - 1)},
      {"a line more", good + "extra\n"},
      {"other version", swapped("run 1", "run 2")},
      {"other program", swapped("program brackwell", "program git")},
      {"pid not the name's", swapped("pid 4242", "pid 4243")},
      {"clock not the name's", swapped("clock 1700000000123456789", "clock 1700000000123456788")},
      {"leading zero", swapped("pid 4242", "pid 04242")},
      {"attempt out of range", swapped("-3\n", "-16\n")},
      {"attempt with a zero", swapped("-3\n", "-03\n")},
      {"word with a dash", swapped("brackwell-couple-", "brackwell-cou-ple-")},
      {"word in capitals", swapped("brackwell-couple-", "brackwell-Couple-")},
      {"no word", swapped("brackwell-couple-", "brackwell--")},
      {"other prefix", swapped("name brackwell-", "name brackwelx-")},
      {"name with a slash", swapped("-couple-", "-a/couple-")},
      {"lock elsewhere", swapped("lock inside", "lock nowhere")},
      {"lines reordered",
       swapped("pid 4242\nclock 1700000000123456789\n", "clock 1700000000123456789\npid 4242\n")},
      {"CR LF", swapped("program brackwell\n", "program brackwell\r\n")},
      {"pid too large", swapped("pid 4242", "pid 184467440737095516160")},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(parse_run_marker(c.text).has_value()) << c.what << ":\n" << c.text;
}

TEST(SiteManifest, ListsPathsAndDigestsAndRefusesWhatCouldLeadOut) {
  const std::string digest(64, 'a');
  // Listed in path order, which the format demands: the cases below show that unsorted lines are
  // refused.
  SiteFiles files{{"index.html", digest}, {"specs/001-a.html", std::string(64, '0')}};
  const std::string text = format_site_manifest(files);
  EXPECT_EQ(text, "brackwell-report site 1\n" + digest + " index.html\n" + std::string(64, '0') +
                      " specs/001-a.html\n");
  EXPECT_EQ(parse_site_manifest(text), files);
  // The header alone is a valid manifest of a site without files, which is not the same as a text
  // that fails to parse.
  EXPECT_EQ(parse_site_manifest("brackwell-report site 1\n"), SiteFiles{});
  const std::string header = "brackwell-report site 1\n";
  // Each of these follows a correct header and digest, so the path alone is at fault: parent,
  // current and empty components, an absolute path, a trailing slash, the manifest's own name, a
  // backslash, control characters and no path at all.
  for (const char* line : {"../up", "a/../b", "/etc/passwd", "a//b", "./a", "a/", "a/.",
                           ".brackwell-report", "a\\b", "a\tb", "", "a\rb"}) {
    EXPECT_FALSE(parse_site_manifest(header + digest + " " + line + "\n").has_value()) << line;
  }
  // Paths must rise strictly, so both a wrong order and a repeated path are refused, and digests
  // are 64 lower-case hex digits. Together with the required final newline this leaves one text
  // for one set of files.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"old marker",
       "Written by brackwell-report html; a later run replaces this directory "
       "whole.\n"},
      {"unsorted", header + digest + " b\n" + digest + " a\n"},
      {"twice", header + digest + " a\n" + digest + " a\n"},
      {"capital hex", header + std::string(64, 'A') + " a\n"},
      {"short digest", header + std::string(63, 'a') + " a\n"},
      {"no final newline", header + digest + " a"},
      {"two spaces", header + digest + "  a\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_site_manifest(c.text).has_value()) << c.what;
}

TEST(SiteManifest, ADirectoryIsASiteOnlyWhenItHoldsJustTheListedBytes) {
  TempDir site;
  site.write("index.html", "<p>home</p>");
  site.write("specs/a.html", "<p>a</p>");
  // The third entry has no file on disk. The first check below passes all the same, so a listed
  // file may be missing, while what is present must match.
  const SiteFiles files{{"index.html", sha256_hex("<p>home</p>")},
                        {"specs/a.html", sha256_hex("<p>a</p>")},
                        {"specs/gone.html", sha256_hex("x")}};
  // The manifest does not list itself, and the check does not report it as unlisted either.
  site.write(".brackwell-report", format_site_manifest(files));
  auto check = [&]() {
    // A new descriptor for each check starts reading the directory at its first entry; a shared
    // one could stand at the end after the check before.
    UniqueFd dir(::open(site.path().c_str(), O_RDONLY | O_DIRECTORY));
    return find_unlisted_entry(dir.get(), files);
  };
  EXPECT_FALSE(check().has_value()) << "a listed file that is gone loses nothing";

  // The cases share one directory, so each undo has to bring back exactly the listed bytes. The
  // path is the entry that must be named.
  const struct {
    const char* what;
    std::function<void()> make;
    std::function<void()> undo;
    std::string path;
  } cases[] = {
      {"unlisted file", [&] { site.write("notes.txt", "mine"); },
       [&] { fs::remove(site.path() / "notes.txt"); }, "notes.txt"},
      {"changed file", [&] { site.write("specs/a.html", "<p>edited</p>"); },
       [&] { site.write("specs/a.html", "<p>a</p>"); }, "specs/a.html"},
      {"unlisted directory", [&] { fs::create_directory(site.path() / "empty"); },
       [&] { fs::remove(site.path() / "empty"); }, "empty"},
      {"link to a listed name's bytes",
       [&] {
         // The link leads to another listed file within the site, but it is still reported under
         // its own name: an entry has to be the listed file itself.
         fs::remove(site.path() / "index.html");
         fs::create_symlink("specs/a.html", site.path() / "index.html");
       },
       [&] {
         fs::remove(site.path() / "index.html");
         site.write("index.html", "<p>home</p>");
       },
       "index.html"},
      {"repository inside", [&] { site.write("specs/.git/HEAD", "ref"); },
       [&] { fs::remove_all(site.path() / "specs/.git"); }, "specs/.git"},
  };
  for (const auto& c : cases) {
    c.make();
    auto entry = check();
    ASSERT_TRUE(entry.has_value()) << c.what;
    EXPECT_EQ(entry->path, c.path) << c.what << ": " << entry->why;
    c.undo();
    // Shows that the undo worked; otherwise the next case could pass because of what this one left
    // behind.
    EXPECT_FALSE(check().has_value()) << c.what << " undone";
  }
}

// A sweep under a parent: only a directory whose marker names it and whose
// lock is free goes; a lock beside goes with it.
TEST(ScratchDirSweep, RemovesWhatADeadRunMarkedAndNothingElse) {
  TempDir parent;
  // Keeps the descriptors of the live runs open, and with them their locks, until the test ends.
  // It is declared after parent, so the locks are released before the directory is deleted.
  std::vector<UniqueFd> held;
  // Plants one run directory with a file in its tree. An empty marker or a null lock leaves that
  // part out, and hold decides whether the run looks alive.
  auto plant = [&](const std::string& name, const std::string& marker, const char* lock,
                   bool hold) {
    const fs::path dir = parent.path() / name;
    fs::create_directories(dir / "tree");
    std::ofstream(dir / "tree/file") << "x";
    if (!marker.empty()) std::ofstream(dir / ".brackwell-run") << marker;
    if (lock) {
      // The lock's path is taken from the parent, so the same code serves a lock inside the
      // directory and one beside it. The directory has to be there already, because O_CREAT makes
      // only the file.
      UniqueFd fd(::open((parent.path() / lock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
      if (hold) {
        // flock belongs to the open file and not to the process, so the sweep meets a held lock
        // even though it runs in this same process and opens the file anew. Where hold is false,
        // the descriptor closes at the end of the block and leaves a lock file that nobody holds.
        EXPECT_EQ(::flock(fd.get(), LOCK_EX), 0);
        held.push_back(std::move(fd));
      }
    }
    return dir;
  };
  // Pid and clock are fixed at 11 and 22, so marker("delta", 0, ...) belongs to
  // brackwell-delta-11-22-0 and the attempt keeps the directories apart.
  auto marker = [](const char* word, unsigned attempt, LockPlace lock) {
    return RunMarker{"brackwell", word, 11, 22, attempt, lock};
  };
  auto text = [&](const char* word, unsigned attempt, LockPlace lock) {
    return format_run_marker(marker(word, attempt, lock));
  };
  // Three things have to agree before a directory goes: a marker, a name equal to the marker's,
  // and a lock file that exists and is free. The cases take away one at a time. A missing lock is
  // not a free one: such a directory stays.
  const struct {
    const char* what;
    std::string name;
    std::string marker;
    const char* lock;  // below the parent
    bool hold;
    bool removed;
  } cases[] = {
      {"dead run", "brackwell-delta-11-22-0", text("delta", 0, LockPlace::Inside),
       "brackwell-delta-11-22-0/.lock", false, true},
      {"live run", "brackwell-delta-11-22-1", text("delta", 1, LockPlace::Inside),
       "brackwell-delta-11-22-1/.lock", true, false},
      {"dead run, lock beside", "brackwell-report-11-22-2", text("report", 2, LockPlace::Beside),
       "brackwell-report-11-22-2.lock", false, true},
      {"live run, lock beside", "brackwell-report-11-22-3", text("report", 3, LockPlace::Beside),
       "brackwell-report-11-22-3.lock", true, false},
      {"earlier release: lock, no marker", "brackwell-delta-11-22-4", "",
       "brackwell-delta-11-22-4/.lock", false, false},
      {"user's directory named like one", "brackwell-release-0-30-0", "", nullptr, false, false},
      {"marker naming another directory", "brackwell-delta-11-22-5",
       text("delta", 6, LockPlace::Inside), "brackwell-delta-11-22-5/.lock", false, false},
      {"marked, lock missing", "brackwell-delta-11-22-7", text("delta", 7, LockPlace::Inside),
       nullptr, false, false},
      {"lock beside missing", "brackwell-report-11-22-8", text("report", 8, LockPlace::Beside),
       nullptr, false, false},
  };
  std::vector<fs::path> dirs;
  for (const auto& c : cases) dirs.push_back(plant(c.name, c.marker, c.lock, c.hold));
  // A link named as a dead run's, to a directory marked as one.
  TempDir outside;
  // The directory behind the link has a fitting marker and a free lock, so being reached through a
  // link is the one thing that can keep it.
  std::ofstream(outside.path() / ".brackwell-run") << text("delta", 9, LockPlace::Inside);
  ::close(::open((outside.path() / ".lock").c_str(), O_RDWR | O_CREAT, 0600));
  fs::create_directory_symlink(outside.path(), parent.path() / "brackwell-delta-11-22-9");
  // A marker that is a link to a good marker.
  const fs::path linked =
      plant("brackwell-delta-11-22-10", "", "brackwell-delta-11-22-10/.lock", false);
  std::ofstream(outside.path() / "good") << text("delta", 10, LockPlace::Inside);
  // Name, text and lock all fit here; the marker is refused only because it is a link and not a
  // file of the directory's own.
  fs::create_symlink(outside.path() / "good", linked / ".brackwell-run");

  remove_dead_scratch_dirs(parent.path());
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The file in the tree stands for the whole directory: it must be gone exactly where the case
    // says so.
    EXPECT_EQ(!fs::exists(dirs[i] / "tree/file"), cases[i].removed) << cases[i].what;
    if (cases[i].removed && cases[i].lock) {
      EXPECT_FALSE(fs::exists(parent.path() / cases[i].lock)) << cases[i].what;
    }
  }
  // The link itself must stay as well as its target; removing either would reach beyond the run
  // directories.
  EXPECT_TRUE(fs::is_symlink(parent.path() / "brackwell-delta-11-22-9"));
  EXPECT_TRUE(fs::exists(outside.path() / ".brackwell-run"));
  EXPECT_TRUE(fs::exists(linked / "tree/file"));
}

// A run's own directory carries its marker from the start, and its lock
// where asked; both go with it.
TEST(ScratchDirSweep, ARunMarksItsDirectoryAndLocksItInsideOrBeside) {
  TempDir parent;
  for (LockPlace place : {LockPlace::Inside, LockPlace::Beside}) {
    // Both paths are declared outside the inner block so that they can still be checked after dir,
    // which removes its directory when it is destroyed, has gone.
    fs::path made;
    fs::path lock;
    {
      auto dir = create_scratch_dir(
          {.word = "report", .exhausted = "x", .parent = parent.path(), .clock = 5, .lock = place});
      ASSERT_TRUE(dir.has_value()) << dir.error().message();
      made = dir->path();
      std::ifstream in(made / ".brackwell-run");
      std::string text((std::istreambuf_iterator<char>(in)), {});
      auto marker = parse_run_marker(text);
      ASSERT_TRUE(marker.has_value()) << text;
      // The marker must name the very directory it lies in, or a later sweep would leave that
      // directory behind for good.
      EXPECT_EQ(run_dir_name(*marker), made.filename().string());
      EXPECT_EQ(marker->program, "brackwell");
      lock = place == LockPlace::Inside ? made / ".lock" : parent.path() / run_lock_name(*marker);
      EXPECT_TRUE(fs::is_regular_file(lock));
      EXPECT_EQ(fs::exists(made / ".lock"), place == LockPlace::Inside);
      // Held: a sweep leaves it alone.
      remove_dead_scratch_dirs(parent.path());
      EXPECT_TRUE(fs::exists(made / ".brackwell-run"));
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(fs::exists(lock));
  }
  // Covers both rounds at once: neither a directory nor a lock beside one may be left in the
  // parent.
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

}  // namespace
}  // namespace brackwell
