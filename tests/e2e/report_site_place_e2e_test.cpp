// Where brackwell-report html may put its site: it replaces only what it
// provably wrote, refuses every other place without making anything, keeps
// its lock out of the site, and writes the same bytes on any number of
// threads.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/tree_listing.h"

namespace brackwell::testing {
namespace {

// Keys are paths relative to dir, so listings of two directories, or of one before and after a
// run, compare whole with ==; an added, missing or altered entry makes them differ.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  return tree_listing(dir);
}

// The name is passed apart from the directory the marker is put in, which lets a test write a
// marker that names another directory. With "1" and "2" for pid and clock it matches a directory
// such as brackwell-report-1-2-0, whose name carries the same two numbers.
std::string marker_for(const std::string& name, const std::string& pid, const std::string& clock,
                       const char* lock) {
  return "brackwell run 1\nprogram brackwell-report\nname " + name + "\npid " + pid + "\nclock " +
         clock + "\nlock " + lock + "\n";
}

// Each test gets a fresh committed copy of the demo in repo_ and an empty place_ outside it. Sites
// go into place_, so writing one never alters the repository being read.
class ReportSitePlaceE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // The demo is copied, not used where it lies, so that a test can add specs and commit them
    // without touching the source tree.
    fs::copy(source_dir() / "examples/demo", repo_.path(), fs::copy_options::recursive);
    repo_.commit_all("demo");
  }

  // The status is handed back unchecked, as many callers expect a refusal. A relative out is
  // passed on as given, so its meaning depends on the working directory set in options.
  CliOutput report(const fs::path& out, const CliOptions& options = {}) {
    return run_report({"--repo", repo_.path().string(), "html", "--out", out.string()}, options);
  }

  GitRepo repo_;
  TempDir place_;
};

// Each shape of place that is refused: exit 3 naming why, and nothing made,
// changed or removed anywhere, the parents of --out included.
TEST_F(ReportSitePlaceE2e, EveryPlaceNotProvablyASiteIsRefusedAndLeftAsItWas) {
  const fs::path base = place_.path();
  TempDir other_repo_dir;
  // This repository holds the same marker text as "earlier" below, yet the message expected for it
  // is "holds .git": the repository check has to win over the marker.
  GitRepo their_repo;
  their_repo.write("README.md", "theirs\n");
  their_repo.write(".brackwell-report",
                   "Written by brackwell-report html; a later run replaces "
                   "this directory whole.\n");
  their_repo.commit_all("a repository that committed a site marker");
  // This marker is one bare sentence and lists no files, so nothing in the directory can be
  // checked against it. The forged one further down has the header line and a line of 64 hex
  // digits and a path.
  place_.write("earlier/.brackwell-report",
               "Written by brackwell-report html; a later run replaces this directory whole.\n");
  place_.write("earlier/index.html", "<p>an earlier release's site</p>");
  place_.write("theirs/notes.txt", "keep me");
  place_.write("a-file", "x");
  // The target is itself a refused directory, so the expected words "symbolic link" show that the
  // link is judged and not what it points to.
  fs::create_directory_symlink(base / "theirs", base / "link");
  // Only the listed path is wrong here. From forged, ../theirs/notes.txt reaches a file that
  // exists, so a run that trusted the list and removed it would show up in the listing of base.
  place_.write("forged/.brackwell-report",
               "brackwell-report site 1\n" + std::string(64, 'a') + " ../theirs/notes.txt\n");
  place_.write("forged/x.html", "x");

  const struct {
    const char* what;
    fs::path out;
    const char* says;
    // Set for the "." case alone, where --out means base / "theirs" only if the tool is started in
    // that directory.
    std::optional<fs::path> cwd = std::nullopt;
  } cases[] = {
      {"a repository holding a site marker", their_repo.path(), "holds .git"},
      {"an earlier release's site", base / "earlier", "earlier release"},
      {"a user's directory", base / "theirs", "did not write"},
      {"a file", base / "a-file", "not a directory"},
      {"a link", base / "link", "symbolic link"},
      {"the current directory", ".", "current directory", base / "theirs"},
      {"a path ending in '.'", base / "theirs" / ".", "current directory"},
      {"a path ending in '..'", base / "theirs" / "..", "current directory"},
      {"inside .git, not yet there", repo_.path() / ".git" / "site" / "deep", ".git directory"},
      {"inside .git by another spelling", repo_.path() / "crates" / ".." / ".GIT" / "x",
       ".git directory"},
      {"the repository read", repo_.path(), "the repository the report reads"},
      {"an ancestor of the repository read", repo_.path().parent_path(),
       "the repository the report reads"},
      {"a manifest listing a path out of the site", base / "forged",
       "not a site manifest of this release"},
  };
  // Taken once the whole setup is done and compared once after the last case, so a change made by
  // any run is caught, though the failure does not tell which run made it.
  const auto before_place = tree_of(base);
  const auto before_repo = tree_of(repo_.path());
  const auto before_theirs = tree_of(their_repo.path());
  for (const auto& c : cases) {
    CliOutput run = report(c.out, {.cwd = c.cwd});
    // These are EXPECT and not ASSERT, so one failing place does not hide the others; c.what tells
    // them apart in the output.
    EXPECT_EQ(run.status, 3) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find("--out"), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.what;
  }
  EXPECT_EQ(tree_of(base), before_place);
  EXPECT_EQ(tree_of(repo_.path()), before_repo);
  EXPECT_EQ(tree_of(their_repo.path()), before_theirs);
}

// /dev/shm is a mount of its own on most Linux systems; a place that is a
// mount point cannot be swapped with a directory beside it.
TEST_F(ReportSitePlaceE2e, AMountPointIsRefused) {
  // A directory is a mount point when its device number differs from its parent's. Equal numbers
  // mean /dev/shm is a plain directory of /dev, and the refusal tested here would not apply.
  struct stat mount, above;
  if (::stat("/dev/shm", &mount) != 0 || ::stat("/dev", &above) != 0 ||
      mount.st_dev == above.st_dev)
    GTEST_SKIP() << "no file system mounted at /dev/shm on this machine (tmpfs cannot be "
                    "mounted by the test itself)";
  CliOutput run = report("/dev/shm");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("another file system"), std::string::npos) << run.err;
}

// A site the report wrote is replaced; once anything in it is not what the
// report wrote there, it is left alone, naming what.
TEST_F(ReportSitePlaceE2e, ASiteIsReplacedOnlyWhileItHoldsJustWhatTheReportWrote) {
  // Neither deep nor site exists yet, so the first run also has to make the missing parent. As
  // nothing else is put into deep, its listing can later be compared with exactly one name.
  const fs::path site = place_.path() / "deep" / "site";
  CliOutput first = report(site);
  ASSERT_EQ(first.status, 0) << first.err;
  const auto written = tree_of(site);
  ASSERT_TRUE(written.contains(".brackwell-report"));
  for (const auto& [name, bytes] : written) {
    EXPECT_FALSE(name.ends_with(".lock")) << "the lock was published: " << name;
    EXPECT_FALSE(name.ends_with(".brackwell-run")) << "the run's marker was published";
  }
  // Beside the site: nothing but the site.
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(site.parent_path()))
    beside.push_back(entry.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"site"});

  // The repository has not changed between the two runs, so the replacement must have the same
  // bytes as the first site.
  ASSERT_EQ(report(site).status, 0) << "an untouched site is replaced";
  EXPECT_EQ(tree_of(site), written);
  // A missing file leaves only listed, unchanged ones behind, so replacing the site destroys
  // nothing that is not the report's. An extra or edited file, as in the cases below, is what
  // blocks it.
  fs::remove(site / "matrix/crates_ledger.csv");
  ASSERT_EQ(report(site).status, 0) << "a file of the site removed loses nothing";

  const struct {
    const char* what;
    // Run later, inside the loop, since the change needs a finished site to act on. The temporary
    // ofstream is closed at the end of its statement, so the bytes are on disk before the tool
    // starts.
    std::function<void()> make;
    const char* named;
  } cases[] = {
      {"a file added", [&] { std::ofstream(site / "specs/mine.txt") << "mine"; },
       "specs/mine.txt which is not listed"},
      {"a file edited", [&] { std::ofstream(site / "index.html") << "edited"; },
       "index.html which was changed"},
      {"a link", [&] { fs::create_symlink("/etc/passwd", site / "passwd"); },
       "passwd which is a link"},
      {"a repository inside", [&] { fs::create_directories(site / "packages/.git"); },
       "packages/.git which is a directory the site does not list"},
      {"an empty directory", [&] { fs::create_directories(site / "keep"); },
       "keep which is a directory"},
      {".git at the top", [&] { fs::create_directories(site / ".git"); }, "holds .git"},
  };
  for (const auto& c : cases) {
    // Each turn needs an intact site to damage. The first turn replaces the one left from above;
    // later ones start from nothing, because the turn before removed its damaged site, which would
    // be refused here.
    ASSERT_EQ(report(site).status, 0) << c.what << ": the site before";
    c.make();
    // Listed after the damage, so the comparison shows that the refused run neither repaired nor
    // removed it.
    const auto before = tree_of(site);
    CliOutput run = report(site);
    EXPECT_EQ(run.status, 3) << c.what;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_EQ(tree_of(site), before) << c.what;
    fs::remove_all(site);
  }
}

// Beside --out: a directory of the user's named like a run's, however old,
// stays; a dead run's marked directory and its lock go; a live run's, and
// an earlier release's unmarked one, stay.
TEST_F(ReportSitePlaceE2e, OnlyADeadRunsMarkedDirectoryBesideTheSiteIsRemoved) {
  const fs::path base = place_.path();
  place_.write("brackwell-release-0-30-0/NOTES.txt", "release notes");
  // Set after the file is written, because creating an entry in the directory would bring its time
  // back to now. Three hours of age must not be enough to get it removed.
  fs::last_write_time(base / "brackwell-release-0-30-0",
                      fs::file_time_type::clock::now() - std::chrono::hours(3));
  // The marker names its own directory and nobody holds the lock beside it. An flock ends with its
  // holder, so a free lock shows that the run is over.
  const std::string dead = "brackwell-report-1-2-0";
  place_.write(dead + "/site/index.html", "half a site");
  place_.write(dead + "/.brackwell-run", marker_for(dead, "1", "2", "beside"));
  place_.write(dead + ".lock", "");
  const std::string live = "brackwell-report-1-2-1";
  place_.write(live + "/site/index.html", "a site being written");
  place_.write(live + "/.brackwell-run", marker_for(live, "1", "2", "beside"));
  place_.write(live + ".lock", "");
  // An flock belongs to the open file, so the tool, which opens the lock anew, is kept out even
  // though this process started it. O_CLOEXEC keeps the descriptor from passing to the child. It
  // is closed only after the checks; closing it sooner would turn the live run into a dead one.
  const int held = ::open((base / (live + ".lock")).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string earlier = "brackwell-report-1-2-2";
  place_.write(earlier + "/index.html", "an earlier release's staging");
  place_.write(earlier + "/.lock", "");
  // Everything but the name in the marker is as in the dead run, lock free included, so that
  // mismatch alone keeps this directory.
  const std::string misnamed = "brackwell-report-1-2-3";
  place_.write(misnamed + "/index.html", "marker names another directory");
  place_.write(misnamed + "/.brackwell-run", marker_for(dead, "1", "2", "beside"));
  place_.write(misnamed + ".lock", "");

  CliOutput run = report(base / "site");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(base / dead));
  EXPECT_FALSE(fs::exists(base / (dead + ".lock")));
  EXPECT_EQ(place_.read("brackwell-release-0-30-0/NOTES.txt"), "release notes");
  EXPECT_EQ(place_.read(live + "/site/index.html"), "a site being written");
  EXPECT_EQ(place_.read(earlier + "/index.html"), "an earlier release's staging");
  EXPECT_EQ(place_.read(misnamed + "/index.html"), "marker names another directory");
  ::close(held);
}

// Every GitHub extension the renderer takes, on enough pages that eight
// threads render them side by side: the site of one thread and of eight
// are the same bytes, and each page has its extensions.
TEST_F(ReportSitePlaceE2e, OneThreadAndEightWriteTheSameSite) {
  const std::string body =
      "# Extensions\n\n"
      "~~struck~~ and ~one~, www.example.org/path, https://example.net/x and mail@example.com\n\n"
      "| left | centre | right |\n|:-----|:------:|------:|\n| ~~a~~ | www.b.example | c |\n\n"
      "- [x] done\n- [ ] open\n\n"
      "<xmp>filtered</xmp> <title>t</title>\n";
  // Ids run from 100-gfm to 147-gfm, which is six pages for each of eight threads if shared
  // evenly. The page names are built again from the same numbers in the last loop.
  for (int i = 0; i < 48; ++i) {
    const std::string id = std::to_string(100 + i) + "-gfm";
    repo_.write("specs/" + id + "/spec.md",
                "---\nid: " + id + "\ntitle: 'GFM " + std::to_string(i) +
                    "'\nstatus: draft\ncreated: 2026-05-01\nsummary: Extensions.\nkind: "
                    "feature\ndomain: ledger\n---\n" +
                    body);
  }
  ASSERT_EQ(run_in_repo(repo_, {"compile"}).status, 0);
  ASSERT_EQ(run_in_repo(repo_, {"index"}).status, 0);
  repo_.commit_all("extensions");

  std::map<std::string, std::string> sites[2];
  const char* jobs[] = {"1", "8"};
  // A race between threads may show in one run and not in the next, so both settings run three
  // times. Round 0 stores the sites; rounds 1 and 2 replace them on disk and must give the stored
  // bytes again.
  for (int round = 0; round < 3; ++round) {
    for (int j = 0; j < 2; ++j) {
      const fs::path out = place_.path() / jobs[j];
      CliOutput run = report(out, {.env = {{"BRACKWELL_JOBS", jobs[j]}}});
      ASSERT_EQ(run.status, 0) << run.err;
      auto site = tree_of(out);
      if (round == 0) {
        sites[j] = std::move(site);
      } else {
        EXPECT_EQ(site, sites[j]) << jobs[j] << " thread(s), round " << round;
      }
    }
    EXPECT_EQ(sites[0], sites[1]);
  }
  // Looking at the eight-thread site is enough, as both were just found equal. The page is
  // asserted to exist first because at() throws on a missing key.
  for (int i = 0; i < 48; ++i) {
    const std::string page = "specs/" + std::to_string(100 + i) + "-gfm.html";
    ASSERT_TRUE(sites[1].contains(page)) << page;
    const std::string& html = sites[1].at(page);
    for (const char* shown :
         {"<del>struck</del>", "<del>one</del>", "<del>a</del>",
          "href=\"http://www.example.org/path\"", "href=\"http://www.b.example\"",
          "href=\"https://example.net/x\"", "href=\"mailto:mail@example.com\"",
          "<th align=\"center\">centre</th>", "type=\"checkbox\" checked=\"\" disabled=\"\"",
          "<td align=\"right\">c</td>"})
      EXPECT_NE(html.find(shown), std::string::npos) << page << " lacks " << shown;
    // GitHub's tag filter turns the opening < of such a tag into &lt;, so the literal tag must be
    // gone.
    EXPECT_EQ(html.find("<xmp>"), std::string::npos) << page;
  }
}

// Ids that are no plain page name get one made from their place, which no
// plain id can take, also where "Abc" and "abc" are one file.
TEST_F(ReportSitePlaceE2e, EverySpecGetsAPageOfItsOwnAlsoWhenCaseFolds) {
  // Abc and abc need a file system that tells case apart under specs/; elsewhere they would be one
  // directory and the count of ten below would fail.
  for (const char* id : {"Weird", "spec-5", "spec-6", "Abc", "abc", "spec~1"}) {
    repo_.write(std::string("specs/") + id + "/spec.md",
                std::string("---\nid: ") + id + "\ntitle: 'Page of " + id +
                    "'\nstatus: draft\ncreated: 2026-05-01\nsummary: S.\nkind: feature\n"
                    "domain: ledger\n---\n# " +
                    id + "\n");
  }
  run_in_repo(repo_, {"compile"});  // the odd ids fail validation, and are compiled all the same
  run_in_repo(repo_, {"index"});
  repo_.commit_all("odd ids");
  CliOutput run = report(place_.path() / "site");
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> folded;
  // A title is cut from at + 5, past a space, the three UTF-8 bytes of the dash and another space,
  // up to the next <. For Weird this gives "Page of Weird".
  std::set<std::string> titles;
  size_t pages = 0;
  for (const auto& [name, bytes] : tree_of(place_.path() / "site")) {
    if (!name.starts_with("specs/") || !name.ends_with(".html")) continue;
    ++pages;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // insert reports false when the lowered name is already there: specs/Abc.html and
    // specs/abc.html would both be specs/abc.html and fail here.
    EXPECT_TRUE(folded.insert(lower).second) << name << " is another page's name once case folds";
    // "<h1>{id} — {title}</h1>"
    if (const size_t at = bytes.find(" — Page of "); at != std::string::npos)
      titles.insert(bytes.substr(at + 5, bytes.find('<', at) - at - 5));
  }
  EXPECT_EQ(pages, 10u) << "the demo's four specs and the six above";
  // The demo's pages lack "Page of", so six distinct titles mean that none of the added specs had
  // its page overwritten by another's.
  EXPECT_EQ(titles.size(), 6u);
  EXPECT_TRUE(titles.contains("Page of Weird") && titles.contains("Page of spec-5"));
}

}  // namespace
}  // namespace brackwell::testing
