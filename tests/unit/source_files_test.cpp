/*
 * Checks which files count as source by their extension and in what order a directory walk finds
 * them. The fixture runs the walk on a temporary repository and turns the results into relative
 * paths without sorting them, so the expected lists also pin the order. Links to directories are
 * followed, which makes the handling of cycles part of what is checked.
 */
#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/workspace/source_files.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(SourceFiles, ExtensionsAreExactAndNeedADotAfterTheFirstCharacter) {
  for (const char* path :
       {"a.rs", "web/x.tsx", "ci/build.sh", "t.go", "p.py", "j.js", "k.jsx", "dir.rs/a.ts"})
    EXPECT_TRUE(has_source_extension(path)) << path;
  // For .rs and dir/.rs the dot is the first character of the file name, so there is no extension.
  // In a.rs.bak the last extension decides, and in x.rs/readme the directory's name does not
  // count.
  for (const char* path :
       {"src/main.RS", "README.md", ".rs", "dir/.rs", "a.", "a", "a.rs.bak", "x.rs/readme"})
    EXPECT_FALSE(has_source_extension(path)) << path;
  EXPECT_EQ(file_extension("a.tar.gz"), "gz");
  EXPECT_EQ(file_extension("dir.d/name"), "");
}

class SourceWalk : public ::testing::Test {
 protected:
  TempDir repo;
  Config config;
  // Starts below the given directory but passes the repository root as well.
  std::vector<std::string> walk(const std::string& dir = "") const {
    std::vector<fs::path> found;
    collect_source_files(repo.path() / dir, repo.path(), config.index.resolver_exclusions,
                         config.layout, found);
    std::vector<std::string> out;
    // Relative paths are worked out from the text alone, so a file reached through a link keeps
    // the link's name in its path.
    for (const fs::path& path : found)
      out.push_back(path.lexically_relative(repo.path()).generic_string());
    return out;
  }
};

// Files and directories share one name order: a.sh, then everything in b, then c.tsx. Exclusions
// also hold when the walk starts inside an excluded directory, and a missing start gives an empty
// list.
TEST_F(SourceWalk, DepthFirstInNameOrderSkippingExcludedPlaces) {
  for (const char* file : {"b/z.rs", "b/a/y.ts", "a.sh", "b/README.md", "b/target/gen.rs",
                           ".derived/x.rs", "state/s.rs", "c.tsx"})
    repo.write(file, "x");
  config.layout.state_dir = "state";
  EXPECT_EQ(walk(), (std::vector<std::string>{"a.sh", "b/a/y.ts", "b/z.rs", "c.tsx"}));
  EXPECT_EQ(walk("b"), (std::vector<std::string>{"b/a/y.ts", "b/z.rs"}));
  EXPECT_TRUE(walk("b/target").empty());
  EXPECT_TRUE(walk("missing").empty());
}

TEST_F(SourceWalk, LinkedDirectoriesAreWalkedButAnAncestorNeverAgain) {
  TempDir shared;
  shared.write("lib.rs", "x");
  repo.write("pkg/src/main.rs", "x");
  fs::create_symlink(shared.path(), repo.path() / "pkg/vendored");
  // This link and the next both lead from pkg/src back to pkg, one by a full path and one by a
  // relative one. Following either would enter src again without end, so directories have to be
  // recognised by identity and not by path.
  fs::create_symlink(repo.path() / "pkg", repo.path() / "pkg/src/up");
  fs::create_symlink("..", repo.path() / "pkg/src/parent");
  fs::create_symlink(repo.path(), repo.path() / "pkg/root");
  repo.write("top.rs", "x");
  // The link to the root is walked, but pkg below it is the directory the
  // walk started in, still open.
  EXPECT_EQ(walk("pkg"), (std::vector<std::string>{"pkg/root/top.rs", "pkg/src/main.rs",
                                                   "pkg/vendored/lib.rs"}));
}

}  // namespace
}  // namespace brackwell
