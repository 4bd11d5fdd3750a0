/*
 * Checks the working-tree status readers on throwaway repositories made with real git, comparing
 * the exact listings and path lists they return. The first test drives a table of cases through
 * one order: commit, git commands, file writes, removal, environment, then the two reads whose
 * verdicts must agree. The other tests ask which untracked paths are ignored and what the index
 * holds. Both use a plain directory to make git fail, so an error can be told from an empty
 * answer.
 */
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/git/clean_tree.h"
#include "core/git/worktree_status.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

// No setting of the user's hides a change from the one clean-tree check
// (compact, content select and context packet all ask it).
TEST(GitCleanTree, NoSettingHidesAChange) {
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> git;  // after the commit
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::pair<std::string, std::string>> writes;
    bool remove_a = false;
    // Compared verbatim: two status letters, a space and the path, with no line feed at the end. "
    // M a.txt" is an edit not yet staged and " D a.txt" a removal not yet staged.
    std::string listing;  // empty: clean
  };
  const std::vector<Case> cases = {
      {"showUntrackedFiles in the repository",
       {{"config", "status.showUntrackedFiles", "no"}},
       {},
       {{"new.txt", "n\n"}},
       false,
       "?? new.txt"},
      {"showUntrackedFiles through GIT_CONFIG_PARAMETERS",
       {},
       {{"GIT_CONFIG_PARAMETERS", "'status.showuntrackedfiles'='no'"}},
       {{"new.txt", "n\n"}},
       false,
       "?? new.txt"},
      {"showUntrackedFiles through GIT_CONFIG_COUNT",
       {},
       {{"GIT_CONFIG_COUNT", "1"},
        {"GIT_CONFIG_KEY_0", "status.showUntrackedFiles"},
        {"GIT_CONFIG_VALUE_0", "no"}},
       {{"new.txt", "n\n"}},
       false,
       "?? new.txt"},
      {"an assume-unchanged edit",
       {{"update-index", "--assume-unchanged", "a.txt"}},
       {},
       {{"a.txt", "changed\n"}},
       false,
       " M a.txt"},
      {"a skip-worktree edit",
       {{"update-index", "--skip-worktree", "a.txt"}},
       {},
       {{"a.txt", "changed\n"}},
       false,
       " M a.txt"},
      {"a skip-worktree file removed",
       {{"update-index", "--skip-worktree", "a.txt"}},
       {},
       {},
       true,
       " D a.txt"},
      {"an assume-unchanged file as committed",
       {{"update-index", "--assume-unchanged", "a.txt"}},
       {},
       {},
       false,
       ""},
      {"a clean tree", {}, {}, {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("one");
    // update-index can flag only paths that the index already holds, so these commands follow the
    // commit.
    for (const auto& args : c.git) repo.git(args);
    for (const auto& [path, text] : c.writes) repo.write(path, text);
    if (c.remove_a) fs::remove(repo.path() / "a.txt");
    // Set after the setup, so that only the two reads below run with these variables.
    for (const auto& [name, value] : c.env) ::setenv(name.c_str(), value.c_str(), 1);
    auto changes = read_tree_changes(repo.path());
    auto clean = require_clean_worktree(repo.path());
    // Unset before the first ASSERT, which returns from the test when it fails and would leave the
    // variables to later tests in this process.
    for (const auto& [name, value] : c.env) ::unsetenv(name.c_str());
    ASSERT_TRUE(changes.has_value());
    EXPECT_TRUE(changes->status.success());
    EXPECT_EQ(changes->listing, c.listing);
    EXPECT_EQ(clean.has_value(), c.listing.empty());
  }
}

TEST(GitCleanTree, IgnoredUntrackedFilesAreNamed) {
  GitRepo repo;
  repo.write(".gitignore", "*.log\nbuild/\n");
  repo.write("kept.log", "tracked although ignored\n");
  // Without -f git refuses to add a path that matches an ignore pattern.
  repo.git({"add", "-f", "kept.log"});
  repo.commit_all("one");
  repo.write("run.log", "x\n");
  repo.write("build/out.md", "x\n");
  repo.write("notes.md", "x\n");
  // kept.log matches *.log but is tracked, and notes.md is untracked but matches no pattern, so
  // neither is named. The answer keeps the order asked, not the sorted one.
  auto ignored =
      find_ignored_untracked(repo.path(), {"kept.log", "run.log", "notes.md", "build/out.md"});
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ(*ignored, (std::vector<std::string>{"run.log", "build/out.md"}));
  TempDir not_a_repo;
  EXPECT_FALSE(find_ignored_untracked(not_a_repo.path(), {"a"}).has_value());

  // Told what the index tracks, git is asked only about the others, and not
  // at all when there are none (here, where there is no git to answer).
  const std::vector<std::string> tracked = {"kept.log", "notes.md"};
  auto others =
      find_ignored_untracked(repo.path(), {"kept.log", "run.log", "build/out.md"}, &tracked);
  ASSERT_TRUE(others.has_value());
  EXPECT_EQ(*others, (std::vector<std::string>{"run.log", "build/out.md"}));
  const std::vector<std::string> all = {"a", "b/c"};
  auto none = find_ignored_untracked(not_a_repo.path(), {"b/c", "a"}, &all);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(GitCleanTree, TheIndexListsItsPathsAndGitlinks) {
  GitRepo repo;
  repo.write("b.md", "b\n");
  repo.write("a/x.md", "x\n");
  repo.commit_all("one");
  const std::string head = repo.git({"rev-parse", "HEAD"});
  // Mode 160000 records a gitlink in the index with no submodule on disk. Line feeds at the end of
  // the rev-parse output are cut first, as they would split the id from the path.
  repo.git({"update-index", "--add", "--cacheinfo",
            "160000," + head.substr(0, head.find_last_not_of("\n") + 1) + ",libs/sub"});
  auto index = list_index_paths(repo.path());
  ASSERT_TRUE(index.has_value());
  // A gitlink counts as tracked too, so libs/sub stands in both lists. The paths come in index
  // order, a/x.md before b.md, although b.md was written first.
  EXPECT_EQ(index->tracked, (std::vector<std::string>{"a/x.md", "b.md", "libs/sub"}));
  EXPECT_EQ(index->gitlinks, (std::vector<std::string>{"libs/sub"}));
  TempDir not_a_repo;
  EXPECT_FALSE(list_index_paths(not_a_repo.path()).has_value());
}

}  // namespace
}  // namespace brackwell::testing
