/*
 * Checks which paths are accepted for the map that a compaction writes. The fixture lays out a
 * repository and a directory outside it, with links, a pipe and earlier maps, and a result that
 * already plans some writes. One table goes through the refusals with their full messages and
 * another through accepted paths with the form they are resolved to; the last test runs
 * apply_compaction to see that the same rules hold when files are really written.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/compact/apply.h"
#include "core/compact/map_out.h"
#include "core/support/error_value.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The first line is what marks a file as an earlier map that may be overwritten.
constexpr const char* kMap = "# Corpus map\n\n| Was | Is |\n";

class CompactMapOut : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write(".git/HEAD", "ref: refs/heads/main\n");
    repo.write("specs/001-a/spec.md", "a\n");
    repo.write("specs/002-b/spec.md", "b\n");
    repo.write(".derived/registry.json", "{}\n");
    repo.write("Cargo.toml", "[workspace]\n");
    repo.write("docs/guide.md", "See spec 002.\n");
    repo.write("docs/corpus-map.md", kMap);
    // A first line that ends in \r\n still counts as the map's heading, whereas the longer heading
    // in title.md does not.
    repo.write("docs/crlf-map.md", "# Corpus map\r\n");
    repo.write("docs/title.md", "# Corpus map of the year\n");
    repo.write("docs/empty.md", "");
    repo.write("sub/lib/.git/config", "[core]\n");
    ASSERT_EQ(::symlink("guide.md", (repo.path() / "docs/alias.md").c_str()), 0);
    ASSERT_EQ(::symlink("docs", (repo.path() / "linked").c_str()), 0);
    // Opening a pipe for reading waits until there is a writer, so a check that read the first
    // line before looking at the file type would hang here.
    ASSERT_EQ(::mkfifo((repo.path() / "docs/pipe").c_str(), 0600), 0);
    outside.write("notes.txt", "mine\n");
    outside.write("old-map.md", kMap);
    // This gives the repository a second name, so that an absolute path can lead into it without
    // starting with its real path.
    ASSERT_EQ(::symlink(repo.path().c_str(), (outside.path() / "repo").c_str()), 0);
    ASSERT_EQ(::symlink("notes.txt", (outside.path() / "alias.txt").c_str()), 0);
    result.removed_directories = {"specs/002-b"};
    // The guide and the earlier map are both due to be rewritten, yet only the guide is refused as
    // a target: the new map may take the place of the old one, planned write or not.
    result.writes = {{"docs/guide.md", "docs/guide.md", "See spec 001.\n"},
                     {"docs/corpus-map.md", "docs/corpus-map.md", "rewritten\n"},
                     {"specs/000-a/spec.md", "specs/001-a/spec.md", "a\n"}};
    result.map_text = kMap;
  }
  Result<MapLocation> check(const fs::path& map_out) {
    return check_map_out(repo.path(), layout, result, map_out);
  }

  TempDir repo;
  TempDir outside;
  LayoutConfig layout;
  CompactionResult result;
};

TEST_F(CompactMapOut, RefusesWhatIsNotAMapToOverwrite) {
  struct Case {
    std::string map_out;
    std::string reason;  // after "compact: --map-out "
  };
  const std::string root = repo.path().string();
  // Dots are folded before the directories are compared, so ./docs/../specs/x.md is refused as
  // specs/x.md, and the message adds that path because it differs from the one given. Links are
  // judged on the path as given: linked/../docs/map.md is refused although folding it would leave
  // docs/map.md. docs/guide.md is named as a rewritten file, not as a file that is no map, so the
  // order of the checks matters to the messages.
  const std::vector<Case> cases = {
      {".git/HEAD", "`.git/HEAD` lies inside `.git`, where git keeps the repository"},
      {".git/new", "`.git/new` lies inside `.git`, where git keeps the repository"},
      {"sub/lib/.git/config",
       "`sub/lib/.git/config` lies inside `.git`, where git keeps the repository"},
      {"specs/001-a/spec.md", "`specs/001-a/spec.md` lies inside the specs directory `specs`"},
      {"specs/corpus-map.md", "`specs/corpus-map.md` lies inside the specs directory `specs`"},
      {"./docs/../specs/x.md",
       "`./docs/../specs/x.md` (the repository's `specs/x.md`) lies inside the specs directory "
       "`specs`"},
      {".derived/map.md", "`.derived/map.md` lies inside the derived directory `.derived`"},
      {"docs/guide.md", "`docs/guide.md` is a file this compaction rewrites"},
      {"Cargo.toml",
       "`Cargo.toml` is a file that is not an earlier corpus map (its first line is not `# "
       "Corpus map`)"},
      {"docs/title.md",
       "`docs/title.md` is a file that is not an earlier corpus map (its first line is not `# "
       "Corpus map`)"},
      {"docs/empty.md",
       "`docs/empty.md` is a file that is not an earlier corpus map (its first line is not `# "
       "Corpus map`)"},
      {"docs", "`docs` is a directory"},
      {"docs/", "`docs/` ends with `/`, so it names a directory, not the map's file"},
      {"docs/pipe", "`docs/pipe` is not a regular file"},
      {"docs/alias.md", "`docs/alias.md` is a symbolic link"},
      {"linked/map.md", "`linked/map.md` lies under `linked`, a symbolic link"},
      {"linked/../docs/map.md", "`linked/../docs/map.md` lies under `linked`, a symbolic link"},
      {"docs/guide.md/map.md",
       "`docs/guide.md/map.md` lies under `docs/guide.md`, which is not "
       "a directory"},
      {"../map.md",
       "`../map.md` leads out of the repository (an absolute path may name a file outside it)"},
      {"docs/../../map.md",
       "`docs/../../map.md` leads out of the repository (an absolute path may name a file "
       "outside it)"},
      {".", "`.` names the repository itself"},
      {"", "`` names no file"},
      {"map.", "`map.` has a segment ending in '.' or a space, which Windows strips"},
      // An absolute path into the repository is the repository path it names.
      {root + "/.git/HEAD",
       "`" + root +
           "/.git/HEAD` (the repository's `.git/HEAD`) lies inside `.git`, where git "
           "keeps the repository"},
      {(outside.path() / "repo/specs/001-a/spec.md").string(),
       "`" + (outside.path() / "repo/specs/001-a/spec.md").string() +
           "` (the repository's `specs/001-a/spec.md`) lies inside the specs directory `specs`"},
      {root + "/linked/map.md",
       "`" + root + "/linked/map.md` lies under `linked`, a symbolic link"},
      // Outside the repository, what is there is protected all the same.
      {(outside.path() / "notes.txt").string(),
       "`" + (outside.path() / "notes.txt").string() +
           "` is a file that is not an earlier corpus map (its first line is not `# Corpus map`)"},
      {(outside.path() / "alias.txt").string(),
       "`" + (outside.path() / "alias.txt").string() + "` is a symbolic link"},
      {outside.path().string(), "`" + outside.path().string() + "` is a directory"},
  };
  for (const Case& c : cases) {
    auto checked = check(c.map_out);
    ASSERT_FALSE(checked.has_value()) << c.map_out;
    EXPECT_EQ(checked.error().kind(), ErrorKind::Refused) << c.map_out;
    EXPECT_EQ(checked.error().message(),
              "compact: --map-out " + c.reason +
                  "; name another file with --map-out, and nothing was written");
  }
}

TEST_F(CompactMapOut, AnEarlierMapOrANewFileIsWhereTheMapGoes) {
  struct Case {
    std::string map_out;
    std::string relative;  // empty outside the repository
  };
  // The directory of a new map need not exist, as docs/new shows. specsx shares its first letters
  // with specs but is another directory, so names must be compared by whole segments. A link
  // outside the repository that leads into it is followed, unlike a link within it.
  const std::vector<Case> cases = {
      {"docs/corpus-map.md", "docs/corpus-map.md"},  // rewritten, and replaced by the new map
      {"./docs//crlf-map.md", "docs/crlf-map.md"},
      {"docs/new/map.md", "docs/new/map.md"},
      {"docs/../corpus-map.md", "corpus-map.md"},
      {"specsx/map.md", "specsx/map.md"},
      {(repo.path() / "docs/x/../map.md").string(), "docs/map.md"},
      {(outside.path() / "repo/docs/map.md").string(), "docs/map.md"},
      {(outside.path() / "new.md").string(), ""},
      {(outside.path() / "old-map.md").string(), ""},
  };
  for (const Case& c : cases) {
    auto checked = check(c.map_out);
    ASSERT_TRUE(checked.has_value()) << c.map_out << ": " << checked.error().message();
    EXPECT_EQ(checked->relative, c.relative) << c.map_out;
    if (c.relative.empty()) {
      // A path outside the repository is kept as it was given.
      EXPECT_EQ(checked->outside, fs::path(c.map_out));
    }
  }
}

TEST_F(CompactMapOut, SpecsAtTheRootKeepEverySpecDirectory) {
  // With the specs directory at the root, every repository path lies inside it, and refusing them
  // all would leave no place for the map. Only a directory that holds a spec is closed, so
  // 001-a/map.md is refused and docs/new.md is accepted.
  layout.specs_dir = ".";
  // With no planned writes left, the refusal can come only from the layout.
  result = {};
  repo.write("001-a/spec.md", "a\n");
  auto refused = check("001-a/map.md");
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message().find("lies inside the spec directory `001-a`"),
            std::string::npos)
      << refused.error().message();
  EXPECT_TRUE(check("docs/new.md").has_value());
}

TEST_F(CompactMapOut, AnAbsolutePathIntoTheRepositoryIsWrittenAsItsRepositoryPath) {
  TempDir linked;
  ASSERT_EQ(::symlink(repo.path().c_str(), (linked.path() / "repo").c_str()), 0);
  result = {};
  result.map_text = kMap;
  ASSERT_TRUE(
      apply_compaction(repo.path(), result, linked.path() / "repo/out/corpus-map.md").has_value());
  // The directory out did not exist before, so applying the result has to create it.
  EXPECT_EQ(repo.read("out/corpus-map.md"), kMap);
  auto refused = apply_compaction(repo.path(), result, repo.path() / "linked/map.md");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::Refused);
  // linked points to docs, so a map written through the link would have turned up here.
  EXPECT_FALSE(repo.exists("docs/map.md"));
}

}  // namespace
}  // namespace brackwell
